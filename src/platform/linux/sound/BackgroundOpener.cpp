// SPDX-License-Identifier: MIT
#include "platform/linux/sound/BackgroundOpener.h"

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

void OpenedAhead::open(const std::string& fileName, Complaint complain) {
    std::unique_ptr<AudioSource> old; // closed once the lock is let go
    unsigned ahead = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (fileName == m_name)
            return; // under way, or open
        m_name = fileName;
        m_source.swap(old);
        ahead = ++m_opens;
    }
    if (fileName.empty()) {
        m_files.cancel();
        return;
    }
    m_files.openAhead(fileName, std::move(complain),
                      [this, ahead](std::unique_ptr<AudioSource> source) {
                          std::lock_guard<std::mutex> lock(m_mutex);
                          if (ahead == m_opens)
                              m_source.swap(source);
                      });
}

std::unique_ptr<AudioSource> OpenedAhead::take(const std::string& fileName) {
    if (fileName.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fileName != m_name)
        return nullptr;
    m_name.clear();
    ++m_opens;
    return std::move(m_source);
}
