// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QTest>

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

// What the sound tests do to their surroundings: the environment, standard error, and sound
// servers of their own.

// Whether PULSE_SERVER names a sound server to test against; says why not when it does not.
bool testServerGiven();

// The main() of a test against the private sound server: skipped (77, as ctest is told) without
// one.
template <class Test> int runAgainstTestServer(int argc, char** argv) {
    if (!testServerGiven())
        return 77;
    QCoreApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// Sets an environment variable for its lifetime, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// Holds what the process writes to standard error, from any thread.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Ends the capture on the first call.
    std::string text();

private:
    int m_saved = -1;
    FILE* m_file = nullptr;
    std::string m_text;
};

// A second PulseAudio server of the test's own, which it may kill and start again.
class ThrowawayServer {
public:
    explicit ThrowawayServer(const std::string& dir, bool withSink = true);
    ~ThrowawayServer();
    ThrowawayServer(const ThrowawayServer&) = delete;
    ThrowawayServer& operator=(const ThrowawayServer&) = delete;

    std::string socket() const { return m_dir + "/native"; }
    std::string address() const { return "unix:" + socket(); }
    // Starts it and waits until it takes connections. `commands`, in PulseAudio's own command
    // language, run as it starts, before any client can connect: a server that puts back what
    // its sink held, say.
    bool start(const std::string& commands = {});
    // Runs `commands` on the running server at once, with no client's request between them;
    // true once they ran.
    bool command(const std::string& commands);
    void kill(int signal);

private:
    std::string m_dir;
    bool m_withSink;
    pid_t m_pid = -1;
};
