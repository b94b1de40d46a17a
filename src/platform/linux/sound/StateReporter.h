// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

// What a backend's listener hears: the state last told, and lines for the log. Reports from the
// caller's thread and the sound thread arrive one at a time. The listener may be called with
// the backend's own locks held: it must not call back in.
class StateReporter {
public:
    void setListener(Sound::Listener listener) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listener = std::move(listener);
    }

    // Tells the listener of `state`: always, or only when it differs from the last one told.
    void report(SoundState state, const std::string& detail, bool always) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!always && state == m_state)
            return;
        m_state = state;
        notify(detail);
    }

    // Back to Ready from any of `from`.
    void recover(std::initializer_list<SoundState> from, const char* detail) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(from.begin(), from.end(), m_state) == from.end())
            return;
        m_state = SoundState::Ready;
        notify(detail);
    }

    // A line for the log that leaves the state as it is; `failed` when a call did not do what
    // it was asked.
    void tell(const std::string& detail, bool failed = false) {
        std::lock_guard<std::mutex> lock(m_mutex);
        notify(detail, failed);
    }

private:
    void notify(const std::string& detail, bool failed = false) {
        if (m_listener)
            m_listener(SoundReport{m_state, detail, failed});
    }

    std::mutex m_mutex; // guards the two below
    Sound::Listener m_listener;
    SoundState m_state = SoundState::Ready; // the last state told
};
