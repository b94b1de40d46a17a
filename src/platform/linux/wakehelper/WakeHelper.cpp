// SPDX-License-Identifier: MIT
// orvane-wake-helper: holds one alarm timer that wakes the computer from sleep at the time
// Orvane tells it. Plain C++ without Qt, so that the one program given CAP_WAKE_ALARM is small
// enough to read in full.
//
// One line each way:
//   in:  the wake time, decimal seconds since the epoch (UTC), digits only, at most 12
//   out: "ok <seconds>"          armed for that time; a new line re-arms the same timer
//        "error <errno> <text>"  the timer cannot be armed (errno 1, EPERM: no CAP_WAKE_ALARM)
//        "bad <text>"            not a time it takes; the line is ignored and nothing changes
// It ends when its input ends, so it never outlives the program that started it. It reads
// nothing else: no file, no argument, no environment.

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t MaxDigits = 12;
// A time just passed fires at once and wakes nothing; one long gone or years away is a mistake.
constexpr long long PastSlack = 24LL * 60 * 60;
constexpr long long FutureLimit = 400LL * 24 * 60 * 60;

void say(std::string line) {
    line += '\n';
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            _exit(1); // nobody listens any more
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

std::string failure(int error, const char* what) {
    return "error " + std::to_string(error) + " " + what + ": " + std::strerror(error);
}

// Keeps CAP_WAKE_ALARM alone of whatever this process was given, and never gains another.
bool keepOnlyWakeAlarm(std::string& why) {
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = failure(errno, "no new privileges");
        return false;
    }
    // Dropping from the bounding set takes CAP_SETPCAP, which only root brings; the set only
    // matters to a program run from here, and none is.
    for (int cap = 0; cap < 64; ++cap) {
        if (cap != CAP_WAKE_ALARM && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL)
            break; // past the kernel's last capability
    }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        why = failure(errno, "ambient capabilities");
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        why = failure(errno, "capget");
        return false;
    }
    for (unsigned i = 0; i < _LINUX_CAPABILITY_U32S_3; ++i) {
        const std::uint32_t keep =
            i == CAP_TO_INDEX(CAP_WAKE_ALARM) ? CAP_TO_MASK(CAP_WAKE_ALARM) : 0;
        data[i].permitted &= keep;
        data[i].effective = data[i].permitted;
        data[i].inheritable = 0;
    }
    if (syscall(SYS_capset, &header, data) != 0) {
        why = failure(errno, "capset");
        return false;
    }
    return true;
}

class Alarm {
public:
    Alarm() : m_fd(timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC)), m_error(errno) {}

    std::string answer(const std::string& line, bool overlong) const {
        if (overlong || line.empty() || line.size() > MaxDigits)
            return "bad expected a time of 1 to 12 digits";
        long long when = 0;
        for (const char c : line) {
            if (c < '0' || c > '9')
                return "bad expected digits only";
            when = when * 10 + (c - '0');
        }
        const long long now = static_cast<long long>(std::time(nullptr));
        if (when < now - PastSlack || when > now + FutureLimit)
            return "bad " + line + " is not within a day before or 400 days after now";
        if (m_fd < 0)
            return failure(m_error, "timerfd_create");
        itimerspec due{};
        due.it_value.tv_sec = static_cast<time_t>(when);
        if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &due, nullptr) != 0)
            return failure(errno, "timerfd_settime");
        return "ok " + line;
    }

private:
    int m_fd;
    int m_error; // why there is no timer
};

} // namespace

int main() {
    std::string why;
    if (!keepOnlyWakeAlarm(why)) {
        say(why);
        return 1;
    }
    const Alarm alarm;
    std::string line;
    bool overlong = false;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                say(alarm.answer(line, overlong));
                line.clear();
                overlong = false;
            } else if (line.size() <= MaxDigits) {
                line += buffer[i];
            } else {
                overlong = true; // kept no further: a line has no business being long
            }
        }
    }
}
