// SPDX-License-Identifier: MIT
#include "platform/linux/sound/PulseLoop.h"

// Runs libpulse's loop thread and times waits on it: timerAt arms a timer through m_clock, and
// onDeadline marks the deadline passed and wakes waitUntil.
PulseLoop::PulseLoop() {
    m_loop = pa_threaded_mainloop_new();
    if (!m_loop || pa_threaded_mainloop_start(m_loop) < 0) {
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
        m_loop = nullptr;
        return;
    }
    Lock lock(*this);
    m_clock = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Orvane timers");
}

PulseLoop::~PulseLoop() {
    if (!m_loop)
        return;
    {
        Lock lock(*this);
        if (m_clock)
            pa_context_unref(m_clock);
    }
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

pa_mainloop_api* PulseLoop::api() const {
    return pa_threaded_mainloop_get_api(m_loop);
}

void PulseLoop::signal() {
    pa_threaded_mainloop_signal(m_loop, 0);
}

pa_time_event* PulseLoop::startTimer(pa_usec_t delay, pa_time_event_cb_t callback, void* data) {
    return timerAt(pa_rtclock_now() + delay, callback, data);
}

pa_time_event* PulseLoop::timerAt(pa_usec_t when, pa_time_event_cb_t callback, void* data) {
    return m_clock ? pa_context_rttime_new(m_clock, when, callback, data) : nullptr;
}

// Nulls the caller's pointer, so cancelling twice, or a timer that never started, does nothing.
void PulseLoop::cancelTimer(pa_time_event*& timer) {
    if (!timer)
        return;
    api()->time_free(timer);
    timer = nullptr;
}

void PulseLoop::onDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* due = static_cast<Deadline*>(data);
    // Signals come for other reasons too; this flag is how waitUntil tells that its time is up.
    due->passed = true;
    pa_threaded_mainloop_signal(due->loop, 0);
}
