// SPDX-License-Identifier: MIT
#include "platform/TerminationSignals.h"
#include "log/Logging.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's write end. A signal handler reaches nothing but globals, so this one is
// file-static; it is set once, before any handler is installed.
int wakeWriteFd = -1;

// A signal may arrive in the middle of anything: the handler only writes a byte, and the
// main thread does the work when the pipe wakes its loop.
extern "C" void onEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWriteFd, &byte, 1);
    errno = saved;
}

} // namespace

void whenAskedToEnd(std::function<void()> handler) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignals, "cannot watch for end signals: %s", std::strerror(errno));
        return;
    }
    wakeWriteFd = fds[1];
    const int readFd = fds[0];
    auto* notifier =
        new QSocketNotifier(readFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [readFd, handler = std::move(handler)] {
                         char bytes[64];
                         while (::read(readFd, bytes, sizeof bytes) > 0) {
                         }
                         handler();
                     });

    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        ::sigaction(signal, nullptr, &before);
        // Started with nohup, or in the background of a script: the starter chose to keep
        // these from the program.
        if (signal != SIGTERM && before.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}
