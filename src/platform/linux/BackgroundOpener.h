// SPDX-License-Identifier: MIT
#pragma once

#include "platform/linux/AudioSource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Opens sound files on threads of their own, so that slow storage (a disk spinning up, a
// stalled network mount) holds up neither the caller nor the playback thread. A file that is
// not open within `patience` is stood in for by the alarm tone until it is. What an open finds
// goes to the callbacks given to it, unless a later open, cancel() or the end of this object
// came first. A thread stuck on a dead mount is left behind; what it opens at last is dropped.
class BackgroundOpener {
public:
    using Delivery = std::function<void(std::unique_ptr<AudioSource> source)>;

    explicit BackgroundOpener(SoundFileOpener opener,
                              std::chrono::milliseconds patience = std::chrono::seconds(2));
    ~BackgroundOpener();
    BackgroundOpener(const BackgroundOpener&) = delete;
    BackgroundOpener& operator=(const BackgroundOpener&) = delete;

    // Starts opening `fileName`, dropping the open before it. `deliver` gets the alarm tone
    // when the file is slow, then the file's source (itself the tone when the file cannot
    // play). The callbacks run on the opening threads, one at a time. open() and cancel() must
    // not be called from within them, nor while holding a lock that they take: they wait for
    // one that is under way.
    void open(const std::string& fileName, Complaint complain, Delivery deliver);
    // As open(), with nothing standing in for a slow file: for a file opened ahead of its play.
    void openAhead(const std::string& fileName, Complaint complain, Delivery deliver);
    // Nothing more comes of the open under way.
    void cancel();

    struct Ticket;

private:
    void start(const std::string& fileName, Complaint complain, Delivery deliver, bool standIn);

    SoundFileOpener m_opener;
    std::chrono::milliseconds m_patience;
    std::shared_ptr<Ticket> m_ticket; // the open under way
};
