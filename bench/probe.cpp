// SPDX-License-Identifier: MIT
// Starts a program on the X display and times it to its first top-level window being
// mapped, with the CPU time it had used by then; then reads its peak memory and, when asked,
// the CPU it burns while left alone.
// Prints one "name value" line per figure; exits non-zero when the program shows nothing.
//   probe [--settle SECONDS] [--idle SECONDS] [--timeout SECONDS] -- PROGRAM [ARGS...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

volatile pid_t child = 0;

// A probe stopped from outside takes its program with it.
void onSignal(int signal) {
    if (child > 0)
        kill(child, SIGKILL);
    _exit(128 + signal);
}

double secondsArg(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end || value < 0) {
        std::fprintf(stderr, "probe: not a number of seconds: %s\n", text);
        std::exit(2);
    }
    return value;
}

long windowPid(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

std::string windowTitle(Display* display, Window window) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// Peak resident memory, in kB, from /proc.
long peakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// CPU time of each thread, in ns: the scheduler's own count, finer than the clock ticks of
// /proc/PID/stat, which could not tell 5 ms from 15 ms.
std::map<std::string, long long> threadCpuNs(pid_t pid) {
    std::map<std::string, long long> threads;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return threads;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        long long ns = 0;
        if (stat >> ns)
            threads[entry->d_name] = ns;
    }
    closedir(dir);
    return threads;
}

// The whole process's CPU time, in ns: every thread's, ended ones included. The same count as
// utime + stime in /proc/PID/stat, without its 10 ms steps.
long long processCpuNs(pid_t pid) {
    clockid_t clock;
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return -1;
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool alive(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void finish(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (!alive(pid))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char* argv[]) {
    double settle = 1, idle = 0, timeout = 30;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc)
            break;
        if (!std::strcmp(argv[i], "--settle"))
            settle = secondsArg(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--idle"))
            idle = secondsArg(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--timeout"))
            timeout = secondsArg(argv[i + 1]);
        else
            break;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        std::fprintf(stderr, "usage: probe [--settle S] [--idle S] [--timeout S] -- PROGRAM...\n");
        return 2;
    }
    char** command = argv + i + 1;

    // A busy server may turn a connection away for a moment.
    Display* display = XOpenDisplay(nullptr);
    for (int attempt = 0; !display && attempt < 20; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display = XOpenDisplay(nullptr);
    }
    if (!display) {
        std::fprintf(stderr, "probe: cannot open the display\n");
        return 1;
    }
    // Listening before the start, so that no map can slip by unseen.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    std::signal(SIGPIPE, SIG_IGN);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, onSignal);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Not even a probe killed outright may leave its program behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        execvp(command[0], command);
        std::fprintf(stderr, "probe: cannot start %s\n", command[0]);
        _exit(127);
    }
    if (pid < 0) {
        std::fprintf(stderr, "probe: cannot start %s\n", command[0]);
        return 1;
    }
    child = pid;

    Window mapped = None;
    Clock::time_point mappedAt;
    long long mappedCpuNs = -1;
    const auto deadline = start + std::chrono::duration<double>(timeout);
    while (mapped == None) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.override_redirect)
                continue;
            // Read first: whatever the program does once its window shows must not count,
            // and asking whose window it is takes a round trip to the X server.
            const auto at = Clock::now();
            const long long cpuNs = processCpuNs(pid);
            // Only the program's own windows count; a window without the property is taken.
            const long owner = windowPid(display, event.xmap.window);
            if (owner < 0 || owner == pid) {
                mapped = event.xmap.window;
                mappedAt = at;
                mappedCpuNs = cpuNs;
                break;
            }
        }
        if (mapped != None)
            break;
        const auto now = Clock::now();
        if (now >= deadline || !alive(pid)) {
            std::fprintf(stderr, "probe: %s mapped no window\n", command[0]);
            finish(pid);
            return 1;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    const double mappedMs = std::chrono::duration<double, std::milli>(mappedAt - start).count();
    std::printf("mapped_ms %.1f\n", mappedMs);
    std::printf("mapped_cpu_ms %.2f\n", double(mappedCpuNs) / 1e6);
    std::printf("title %s\n", windowTitle(display, mapped).c_str());
    std::fflush(stdout);

    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    std::printf("vmhwm_kb %ld\n", peakKb(pid));
    std::fflush(stdout);

    if (idle > 0) {
        const auto before = threadCpuNs(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle));
        const auto after = threadCpuNs(pid);
        if (!alive(pid) || before.empty() || after.empty()) {
            std::fprintf(stderr, "probe: %s ended while idle\n", command[0]);
            return 1;
        }
        long long used = 0;
        for (const auto& [tid, ns] : after) {
            const auto was = before.find(tid);
            used += ns - (was == before.end() ? 0 : was->second);
        }
        // A thread that ended in the window took its share with it: say so.
        int ended = 0;
        for (const auto& [tid, ns] : before)
            ended += after.count(tid) ? 0 : 1;
        std::printf("idle_cpu_ms %.2f\n", double(used) / 1e6);
        std::printf("idle_threads_ended %d\n", ended);
        std::printf("idle_vmhwm_kb %ld\n", peakKb(pid));
        std::fflush(stdout);
    }
    finish(pid);
    XCloseDisplay(display);
    return 0;
}
