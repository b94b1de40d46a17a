// SPDX-License-Identifier: MIT
#include "platform/linux/BackgroundOpener.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

// One open. Its callbacks run with `mutex` held, so that once cancel() has it, none is
// running and none will.
struct BackgroundOpener::Ticket {
    std::mutex mutex;
    std::condition_variable settled;
    bool live = true;
    bool opened = false;
};

BackgroundOpener::BackgroundOpener(SoundFileOpener opener, std::chrono::milliseconds patience)
    : m_opener(std::move(opener)), m_patience(patience) {}

BackgroundOpener::~BackgroundOpener() {
    cancel();
}

void BackgroundOpener::cancel() {
    if (!m_ticket)
        return;
    std::lock_guard<std::mutex> lock(m_ticket->mutex);
    m_ticket->live = false;
    m_ticket->settled.notify_all();
}

namespace {

// Runs `work` on a thread of its own; where there is none to be had, here, as an alarm late is
// better than none.
template <typename Work> void runApart(Work work) {
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error&) {
        work();
    }
}

} // namespace

void BackgroundOpener::open(const std::string& fileName, Complaint complain, Delivery deliver) {
    start(fileName, std::move(complain), std::move(deliver), true);
}

void BackgroundOpener::openAhead(const std::string& fileName, Complaint complain,
                                 Delivery deliver) {
    start(fileName, std::move(complain), std::move(deliver), false);
}

void BackgroundOpener::start(const std::string& fileName, Complaint complain, Delivery deliver,
                             bool standIn) {
    cancel();
    auto ticket = std::make_shared<Ticket>();
    m_ticket = ticket;
    // The source keeps it for what it finds later while it plays.
    Complaint guarded = [ticket, complain](const std::string& line) {
        std::lock_guard<std::mutex> lock(ticket->mutex);
        if (ticket->live && complain)
            complain(line);
    };
    if (standIn) {
        runApart([ticket, fileName, patience = m_patience, complain, deliver] {
            std::unique_lock<std::mutex> lock(ticket->mutex);
            if (ticket->settled.wait_for(lock, patience,
                                         [&] { return ticket->opened || !ticket->live; }))
                return;
            if (complain)
                complain("\"" + fileName + "\" has not opened within " +
                         std::to_string(patience.count()) +
                         " ms; the built-in alarm tone plays until it does");
            deliver(makeAlarmTone());
        });
    }
    runApart([ticket, opener = m_opener, fileName, guarded, deliver] {
        std::unique_ptr<AudioSource> source = opener(fileName, guarded);
        std::lock_guard<std::mutex> lock(ticket->mutex);
        ticket->opened = true;
        ticket->settled.notify_all();
        if (ticket->live)
            deliver(std::move(source));
    });
}
