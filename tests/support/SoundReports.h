// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Sound.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// What a Sound told its listener, from whichever thread it spoke on.
class SoundReports {
public:
    Sound::Listener listener() {
        return [this](const SoundReport& report) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_all.push_back(report);
            m_arrived.notify_all();
        };
    }
    std::vector<SoundReport> all() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_all;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_all.clear();
    }
    // Waits until these states were told in this order, other reports between them allowed.
    bool waitForStates(const std::vector<SoundState>& states, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [&] {
            std::size_t next = 0;
            for (const SoundReport& report : m_all) {
                if (next < states.size() && report.state == states[next])
                    ++next;
            }
            return next == states.size();
        });
    }
    // Waits for a report in `state` whose detail mentions `text`.
    bool waitFor(SoundState state, const std::string& text, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [&] { return countLocked(state, text) > 0; });
    }
    // The reports in `state` whose detail mentions `text`.
    int count(SoundState state, const std::string& text) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return countLocked(state, text);
    }
    // One line a report, for a failure's message.
    std::string text() const {
        std::string lines;
        for (const SoundReport& report : all())
            lines += std::to_string(int(report.state)) + " " + report.detail + "\n";
        return lines;
    }

private:
    int countLocked(SoundState state, const std::string& text) const {
        return static_cast<int>(std::count_if(m_all.begin(), m_all.end(), [&](const auto& r) {
            return r.state == state && r.detail.find(text) != std::string::npos;
        }));
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<SoundReport> m_all;
};
