// SPDX-License-Identifier: MIT
#include "platform/linux/BackgroundOpener.h"

#include <utility>

BackgroundOpener::BackgroundOpener(SoundFileOpener opener, std::chrono::milliseconds patience)
    : m_opener(std::move(opener)), m_opens(patience) {}

void BackgroundOpener::open(const std::string& fileName, Complaint complain, Delivery deliver) {
    start(fileName, std::move(complain), std::move(deliver), true);
}

void BackgroundOpener::openAhead(const std::string& fileName, Complaint complain,
                                 Delivery deliver) {
    start(fileName, std::move(complain), std::move(deliver), false);
}

void BackgroundOpener::start(const std::string& fileName, Complaint complain, Delivery deliver,
                             bool standIn) {
    std::function<void()> toneMeanwhile;
    if (standIn) {
        toneMeanwhile = [fileName, complain, deliver, patience = m_opens.patience()] {
            if (complain)
                complain(notOpenedYet(fileName, patience));
            deliver(makeAlarmTone());
        };
    }
    m_opens.start(
        [opener = m_opener, fileName, complain](const std::shared_ptr<OpenApart::Ticket>& ticket) {
            // The source keeps it for what it finds later while it plays.
            Complaint guarded = [ticket, complain](const std::string& line) {
                ticket->ifLive([&] {
                    if (complain)
                        complain(line);
                });
            };
            return opener(fileName, std::move(guarded));
        },
        std::move(deliver), std::move(toneMeanwhile));
}
