// SPDX-License-Identifier: MIT
#include "platform/OpenApart.h"

#include <system_error>
#include <thread>

std::string notOpenedYet(const std::string& fileName, std::chrono::milliseconds patience) {
    return "\"" + fileName + "\" has not opened within " + std::to_string(patience.count()) +
           " ms; the built-in alarm tone plays until it does";
}

void runApart(const std::function<void()>& work) {
    // The thread gets a copy, so that `work` is whole still when no thread can be had, and
    // then it runs here: an alarm late is better than none.
    try {
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();
    }
}

void OpenApart::cancel() {
    if (!m_ticket)
        return;
    std::lock_guard<std::mutex> lock(m_ticket->m_mutex);
    m_ticket->m_live = false;
    m_ticket->m_settled.notify_all();
}

std::shared_ptr<OpenApart::Ticket> OpenApart::renew() {
    cancel();
    m_ticket = std::make_shared<Ticket>();
    return m_ticket;
}

void OpenApart::watch(const std::shared_ptr<Ticket>& ticket, std::function<void()> standIn) const {
    runApart([ticket, standIn = std::move(standIn), patience = m_patience] {
        std::unique_lock<std::mutex> lock(ticket->m_mutex);
        if (!ticket->m_settled.wait_for(lock, patience,
                                        [&] { return ticket->m_opened || !ticket->m_live; }))
            standIn();
    });
}

void OpenApart::settle(Ticket& ticket, const std::function<void()>& deliver) {
    std::lock_guard<std::mutex> lock(ticket.m_mutex);
    ticket.m_opened = true;
    ticket.m_settled.notify_all();
    if (ticket.m_live)
        deliver();
}
