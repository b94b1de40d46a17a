// SPDX-License-Identifier: MIT
#pragma once

#include <pulse/pulseaudio.h>

// libpulse's threaded main loop: its thread, its lock, and timers on its monotonic clock.
// Whatever touches the server runs with the lock held; libpulse calls back on the loop's thread,
// with the lock held too.
class PulseLoop {
public:
    // Starts the loop's thread; valid() tells whether it runs.
    PulseLoop();
    // Stops the thread. Whatever else lives on the loop must be gone by then.
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    bool valid() const { return m_loop != nullptr; }
    pa_mainloop_api* api() const;

    // The loop's lock, held for the guard's lifetime.
    class Lock {
    public:
        explicit Lock(PulseLoop& loop) : m_loop(loop.m_loop) { pa_threaded_mainloop_lock(m_loop); }
        ~Lock() { pa_threaded_mainloop_unlock(m_loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

    // Wakes a waitUntil, which then looks again.
    void signal();
    // Calls `callback` with `data` once, `delay` from now; null when the loop has no clock.
    pa_time_event* startTimer(pa_usec_t delay, pa_time_event_cb_t callback, void* data);
    void cancelTimer(pa_time_event*& timer);

    // With the lock held: waits until done() or the deadline (pa_rtclock_now()'s time), and
    // returns done(). On the loop's own thread it cannot wait, and only looks.
    template <class Done> bool waitUntil(Done done, pa_usec_t deadline) {
        if (done())
            return true;
        if (pa_threaded_mainloop_in_thread(m_loop) || !m_clock)
            return false;
        // pa_threaded_mainloop_wait has no timeout of its own: a timer wakes it at the deadline.
        Deadline due{m_loop, false};
        pa_time_event* timer = timerAt(deadline, &onDeadline, &due);
        while (!done() && !due.passed)
            pa_threaded_mainloop_wait(m_loop);
        cancelTimer(timer);
        return done();
    }

private:
    struct Deadline {
        pa_threaded_mainloop* loop;
        bool passed;
    };
    pa_time_event* timerAt(pa_usec_t when, pa_time_event_cb_t callback, void* data);
    static void onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* data);

    pa_threaded_mainloop* m_loop = nullptr;
    // libpulse offers monotonic timers only through a context; this one is never connected and
    // lives as long as the loop.
    pa_context* m_clock = nullptr;
};
