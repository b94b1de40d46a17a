// SPDX-License-Identifier: MIT
#pragma once

#include "platform/OpenApart.h"
#include "platform/linux/sound/AudioSource.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

// Opens sound files apart (platform/OpenApart.h): a file that is not open within `patience` is
// stood in for by the alarm tone until it is. What an open finds goes to the callbacks given
// to it, unless a later open, cancel() or the end of this object came first.
class BackgroundOpener {
public:
    using Delivery = std::function<void(std::unique_ptr<AudioSource> source)>;

    explicit BackgroundOpener(SoundFileOpener opener,
                              std::chrono::milliseconds patience = OpenPatience);
    BackgroundOpener(const BackgroundOpener&) = delete;
    BackgroundOpener& operator=(const BackgroundOpener&) = delete;

    // Starts opening `fileName`, dropping the open before. `deliver` gets the alarm tone
    // when the file is slow, then the file's source (itself the tone when the file cannot
    // play). The callbacks run on the opening threads, one at a time. open() and cancel() must
    // not be called from within them, nor while holding a lock that they take: they wait for
    // one that is under way.
    void open(const std::string& fileName, Complaint complain, Delivery deliver);
    // As open(), with nothing standing in for a slow file: for a file opened ahead of its play.
    void openAhead(const std::string& fileName, Complaint complain, Delivery deliver);
    // Nothing more comes of the open under way.
    void cancel() { m_opens.cancel(); }

private:
    void start(const std::string& fileName, Complaint complain, Delivery deliver, bool standIn);

    SoundFileOpener m_opener;
    OpenApart m_opens;
};

// The file last asked to be opened before it is wanted (Sound::openAhead), kept until it is
// taken or let go.
class OpenedAhead {
public:
    explicit OpenedAhead(SoundFileOpener opener) : m_files(std::move(opener)) {}

    // Starts opening `fileName`, unless it is under way or open already; an empty name lets go
    // of it.
    void open(const std::string& fileName, Complaint complain);
    // What was opened for `fileName`, handed over; null when that is another file or not open
    // yet.
    std::unique_ptr<AudioSource> take(const std::string& fileName);
    // Nothing more comes of the open under way.
    void cancel() { m_files.cancel(); }

private:
    BackgroundOpener m_files;
    std::mutex m_mutex;                    // guards the three below; the opening thread sets them
    std::string m_name;                    // the file last asked for
    std::unique_ptr<AudioSource> m_source; // and its source, once open
    unsigned m_opens = 0; // counts opens and takes; a file opened for an older one is dropped
};
