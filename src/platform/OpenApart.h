// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// A sound file still opening after this long gives way to the built-in alarm tone until it
// opens, in every backend.
constexpr std::chrono::milliseconds OpenPatience{2000};

// The log line for a file that has kept the alarm waiting that long.
std::string notOpenedYet(const std::string& fileName,
                         std::chrono::milliseconds patience = OpenPatience);

// Runs `work` on a thread of its own; where none can be had, on the caller's.
void runApart(const std::function<void()>& work);

// Opens one file at a time on threads of its own, so that slow storage (a disk spinning up, a
// stalled network mount) holds up neither the caller nor playback, with a stand-in for a file
// that is slow. What an open finds is handed on unless a later start(), cancel() or the end of
// this object came first. A thread stuck on a dead mount is left behind; what it opens at last
// is dropped.
class OpenApart {
public:
    // One open. Its steps run one at a time, and only while it is live.
    class Ticket {
    public:
        // Runs `step` unless the open has been dropped; says whether it ran.
        template <typename Step> bool ifLive(Step&& step) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_live)
                return false;
            step();
            return true;
        }

    private:
        friend class OpenApart;
        std::mutex m_mutex;
        std::condition_variable m_settled;
        bool m_live = true;
        bool m_opened = false;
    };

    explicit OpenApart(std::chrono::milliseconds patience = OpenPatience) : m_patience(patience) {}
    ~OpenApart() { cancel(); }
    OpenApart(const OpenApart&) = delete;
    OpenApart& operator=(const OpenApart&) = delete;

    // Runs `open(ticket)` on a thread of its own, dropping the open before, and hands what it
    // returns to `deliver`. When `standIn` is given, it runs should the open take longer than
    // the patience. `deliver` and `standIn` run on the opening threads, under the ticket's lock:
    // start() and cancel() must be called neither from them nor while holding a lock that they
    // take, as they wait for one that is under way.
    template <typename Open, typename Deliver>
    void start(Open open, Deliver deliver, std::function<void()> standIn = {}) {
        const std::shared_ptr<Ticket> ticket = renew();
        if (standIn)
            watch(ticket, std::move(standIn));
        runApart([ticket, open, deliver]() mutable {
            auto found = open(ticket);
            settle(*ticket, [&] { deliver(std::move(found)); });
        });
    }

    // Nothing more comes of the open under way.
    void cancel();

    std::chrono::milliseconds patience() const { return m_patience; }

private:
    std::shared_ptr<Ticket> renew();
    void watch(const std::shared_ptr<Ticket>& ticket, std::function<void()> standIn) const;
    static void settle(Ticket& ticket, const std::function<void()>& deliver);

    std::chrono::milliseconds m_patience;
    std::shared_ptr<Ticket> m_ticket; // the open under way
};
