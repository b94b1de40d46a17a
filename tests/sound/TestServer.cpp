// SPDX-License-Identifier: MIT
#include "TestServer.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

// Runs a private PulseAudio daemon for sound tests, with two scoped helpers that put back an
// environment variable and stderr. A test calls start(), which returns true once the native socket
// accepts a connection; command() then feeds lines to a second, command-line socket, and kill() or
// the destructor ends the process. Both sockets, the log and the startup script live in the
// directory given to the constructor. The environment and descriptor 2 belong to the whole
// process, so the scoped helpers affect every thread while they live.
extern char** environ;

using namespace std::chrono_literals;

bool testServerGiven() {
    if (std::getenv("PULSE_SERVER"))
        return true;
    std::puts("SKIP: PULSE_SERVER is not set; run under scripts/with-test-pulse so that the "
              "test plays on a private sound server");
    return false;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    // m_old stays empty when the variable was unset, so the destructor can tell that from a
    // variable set to an empty string.
    if (const char* old = std::getenv(name))
        m_old = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        setenv(m_name, m_old->c_str(), 1);
    else
        unsetenv(m_name);
}

StderrCapture::StderrCapture() {
    // Text buffered before the capture must go to the old stderr, not into the file.
    std::fflush(stderr);
    m_saved = dup(2);
    m_file = std::tmpfile();
    dup2(fileno(m_file), 2);
}

StderrCapture::~StderrCapture() {
    text();
}

// The first call ends the capture and restores stderr; later calls, including the destructor's,
// see m_saved at -1 and return the same text.
std::string StderrCapture::text() {
    if (m_saved >= 0) {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
        // Writes through descriptor 2 moved the shared file offset to the end, so reading has to
        // go back to the start.
        std::rewind(m_file);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            m_text.append(buffer, n);
        std::fclose(m_file);
    }
    return m_text;
}

namespace {

// A connected socket, or -1.
int connectTo(const std::string& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    close(fd);
    return -1;
}

bool canConnect(const std::string& socketPath) {
    const int fd = connectTo(socketPath);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

} // namespace

ThrowawayServer::ThrowawayServer(const std::string& dir, bool withSink)
    : m_dir(dir), m_withSink(withSink) {
    // mkdir makes one level only, so the parent of dir must already exist.
    mkdir(m_dir.c_str(), 0700);
    mkdir((m_dir + "/home").c_str(), 0700);
}

ThrowawayServer::~ThrowawayServer() {
    kill(SIGTERM);
}

bool ThrowawayServer::start(const std::string& commands) {
    std::vector<std::string> env = {"HOME=" + m_dir + "/home", "XDG_RUNTIME_DIR=" + m_dir,
                                    "XDG_CONFIG_HOME=" + m_dir + "/home"};
    // Matching at position 0 drops "HOME=/x" but keeps "MY_HOME=/x", so the caller's own settings
    // can't compete with those above.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_", 0) != 0 &&
            entry.rfind("PULSE_", 0) != 0)
            env.push_back(entry);
    }
    const std::string protocol =
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket();
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--system=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--log-target=file:" + m_dir + "/log",
                                     protocol};
    if (m_withSink)
        args.push_back("--load=module-null-sink sink_name=orvane_test");
    args.push_back("--load=module-cli-protocol-unix socket=" + m_dir + "/cli");
    if (!commands.empty()) {
        const std::string script = m_dir + "/start.pa";
        FILE* file = std::fopen(script.c_str(), "w");
        if (!file)
            return false;
        // Output is buffered, so a full disk may show up only when fclose flushes it.
        const bool written = std::fputs(commands.c_str(), file) >= 0;
        if (std::fclose(file) != 0 || !written)
            return false;
        args.push_back("--file=" + script);
    }
    // These pointers borrow from args and env, which must not change until the spawn returns.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&m_pid, "pulseaudio", nullptr, nullptr, argv.data(), envp.data()) != 0) {
        m_pid = -1;
        return false;
    }
    // 500 tries 10 ms apart give about 5 seconds. On timeout the process keeps running until
    // kill() or the destructor.
    for (int i = 0; i < 500; ++i) {
        if (canConnect(socket()))
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool ThrowawayServer::command(const std::string& commands) {
    const int fd = connectTo(m_dir + "/cli");
    if (fd < 0)
        return false;
    // One write: the server reads the lines together and runs them before it turns to anyone
    // else. It hangs up once it has run them and read the end.
    bool ok = write(fd, commands.data(), commands.size()) == ssize_t(commands.size()) &&
              shutdown(fd, SHUT_WR) == 0;
    // The limit holds for each read, not the whole reply. A timeout gives -1, so only a hang-up
    // counts as success; the reply text is discarded.
    timeval patience{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    char reply[4096];
    ssize_t got = 0;
    while (ok && (got = read(fd, reply, sizeof reply)) > 0) {
    }
    close(fd);
    return ok && got == 0;
}

void ThrowawayServer::kill(int signal) {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, signal);
    // waitpid returns 0 while the child still runs, so the wait ends early once it exits.
    for (int i = 0; i < 500 && waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, WNOHANG);
    // Makes a repeated call, such as the destructor's, do nothing.
    m_pid = -1;
}
