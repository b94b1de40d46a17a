// SPDX-License-Identifier: MIT
// The Windows power backends' own rules, built with mingw-w64 against the stub Qt and run on
// Wine by scripts/check-windows: the sleep hold's power request calls, against a stand-in for
// the Windows calls (Wine has no power requests), and the once-a-wake rule of the power events,
// through their real hidden window. What Windows itself sends on Modern Standby, and whether a
// request keeps a computer awake, only a Windows machine shows. The backends' files are
// included whole: their classes live in unnamed namespaces, and no Qt is linked.
#include "platform/windows/WinPowerEvents.cpp"
#include "platform/windows/WinSleepInhibitor.cpp"

#include <cstdio>
#include <string>
#include <vector>

// ---- The little of Qt the two files use, as the stub declares it; the log goes nowhere

namespace {
const wchar_t* const Reason = L"アラームが設定されています";
} // namespace

// Every QString gives this same text, so the empty one that take() passes to hold() still reaches
// fakeCreate as Reason, and testHold can compare the two.
std::wstring QString::toStdWString() const {
    return Reason;
}
const QLoggingCategory& lcPower() {
    static const QLoggingCategory category{};
    return category;
}
QDebug qCWarningStream(const QLoggingCategory&) {
    return {};
}
QDebug qCDebugStream(const QLoggingCategory&) {
    return {};
}
// Each overload hands back the same stream, so a chain of << compiles and drops what it is given.
// int, unsigned int, long and unsigned long stay four distinct types though all are 32 bits wide
// here: a DWORD needs the unsigned long one, or the call would be ambiguous.
QDebug& QDebug::operator<<(const char*) {
    return *this;
}
QDebug& QDebug::operator<<(int) {
    return *this;
}
QDebug& QDebug::operator<<(unsigned int) {
    return *this;
}
QDebug& QDebug::operator<<(long) {
    return *this;
}
QDebug& QDebug::operator<<(unsigned long) {
    return *this;
}

namespace {

// Counts failed expectations rather than failed cases, since one case can fail on several; main
// turns a count above zero into exit status 1.
int failures = 0;

// Compares whole lists, so order, repeats and missing items all count. A mismatch is printed
// through `show` and counted, and the run goes on to the next check.
template <typename T>
void expect(const char* name, const std::vector<T>& got, const std::vector<T>& wanted,
            std::string (*show)(const T&)) {
    if (got == wanted)
        return;
    ++failures;
    std::fprintf(stderr, "FAIL %s\n  got:   ", name);
    for (const T& item : got)
        std::fprintf(stderr, "%s; ", show(item).c_str());
    std::fputs("\n  wanted:", stderr);
    for (const T& item : wanted)
        std::fprintf(stderr, " %s;", show(item).c_str());
    std::fputs("\n", stderr);
}

std::string asIs(const std::string& text) {
    return text;
}

// ---- The hold on sleep, against a stand-in for Windows

// What the hold asked of Windows, in order; the call named by `failing` fails.
struct FakeWindows {
    // Compared with the whole text of a call as it is recorded, such as "set display", so one kind
    // of request can fail while "set system" still works. The call fails each time it is made, not
    // just the first.
    std::string failing;
    std::vector<std::string> calls;
    std::wstring reason;
};
FakeWindows* fake = nullptr;
// Only ever compared, never opened or followed; it has to differ from null and from
// INVALID_HANDLE_VALUE to pass as a request.
const HANDLE FakeRequest = reinterpret_cast<HANDLE>(0x40);

std::string kindOf(POWER_REQUEST_TYPE type) {
    return type == PowerRequestSystemRequired    ? "system"
           : type == PowerRequestDisplayRequired ? "display"
                                                 : "other";
}

// The attempt is recorded before it is answered, so a refused request shows up in the list too.
// The reason is copied into a string of its own, because the caller's text need not outlive the
// call.
HANDLE WINAPI fakeCreate(PREASON_CONTEXT context) {
    const bool simple = context->Version == POWER_REQUEST_CONTEXT_VERSION &&
                        context->Flags == POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    fake->calls.push_back(simple ? "create" : "create, unknown context");
    fake->reason = context->Reason.SimpleReasonString;
    if (fake->failing != "create")
        return FakeRequest;
    // PowerCreateRequest reports failure with INVALID_HANDLE_VALUE, not null, and leaves the cause
    // in the last error.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
}
// Notes a call on a request; false for the one that is to fail.
bool note(std::string call, HANDLE request) {
    // A call on any handle but the one fakeCreate gave gets a text that no case expects, so the
    // case fails on it.
    if (request != FakeRequest)
        call += " on another handle";
    fake->calls.push_back(call);
    return fake->failing != call;
}
BOOL WINAPI fakeSet(HANDLE request, POWER_REQUEST_TYPE type) {
    if (note("set " + kindOf(type), request))
        return TRUE;
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI fakeClear(HANDLE request, POWER_REQUEST_TYPE type) {
    return note("clear " + kindOf(type), request);
}
BOOL WINAPI fakeClose(HANDLE request) {
    return note("close", request);
}
// Spells the flags out as text: ES_CONTINUOUS with ES_SYSTEM_REQUIRED becomes "state +system", and
// ES_CONTINUOUS alone, which lets go of everything, becomes plain "state".
EXECUTION_STATE WINAPI fakeExecutionState(EXECUTION_STATE state) {
    std::string call = "state";
    if (!(state & ES_CONTINUOUS))
        call += " without ES_CONTINUOUS";
    if (state & ES_SYSTEM_REQUIRED)
        call += " +system";
    if (state & ES_DISPLAY_REQUIRED)
        call += " +display";
    fake->calls.push_back(call);
    // SetThreadExecutionState answers with the previous state, and zero means failure; this
    // nonzero answer makes every call a success.
    return ES_CONTINUOUS;
}
const PowerRequestCalls FakeCalls{&fakeCreate, &fakeSet, &fakeClear, &fakeClose,
                                  &fakeExecutionState};

enum class Step { Hold, Release, HoldAgain, DisplayOn, DisplayOff };

struct HoldCase {
    const char* name;
    const char* failing;
    // Taken on a new inhibitor, which is destroyed afterwards: its last calls count too.
    std::vector<Step> steps;
    // The full list from construction to destruction, refused calls included.
    std::vector<std::string> calls;
};

void take(SleepInhibitor& inhibitor, Step step) {
    switch (step) {
    case Step::Hold:
        inhibitor.hold(QString());
        break;
    case Step::Release:
        inhibitor.release();
        break;
    case Step::HoldAgain:
        inhibitor.holdAgain();
        break;
    case Step::DisplayOn:
    case Step::DisplayOff:
        inhibitor.keepDisplayOn(step == Step::DisplayOn);
        break;
    }
}

void testHold() {
    using S = Step;
    // In the fourth case the first HoldAgain finds nothing held and asks nothing; after Hold, the
    // next one clears and closes the old request before it creates another; after Release, the
    // last is silent again. With "create" failing, each step tries a request anew before it falls
    // back to the execution state, hence four "create" entries. With "set display" failing, the
    // request goes on holding the system, and only the display's part moves to the execution
    // state.
    const std::vector<HoldCase> cases = {
        {"armed, then disarmed: one request, let go and closed",
         "",
         {S::Hold, S::Hold, S::Release, S::Release},
         {"create", "set system", "clear system", "close"}},
        {"ringing keeps the display on beside the system",
         "",
         {S::Hold, S::DisplayOn, S::DisplayOff, S::Release},
         {"create", "set system", "set display", "clear display", "clear system", "close"}},
        {"ended while ringing: everything let go",
         "",
         {S::Hold, S::DisplayOn},
         {"create", "set system", "set display", "clear display", "clear system", "close"}},
        {"after a resume: a new request; disarmed, none",
         "",
         {S::HoldAgain, S::Hold, S::HoldAgain, S::Release, S::HoldAgain},
         {"create", "set system", "clear system", "close", "create", "set system", "clear system",
          "close"}},
        {"no request: the execution state holds, again after a resume, and lets go at the end",
         "create",
         {S::Hold, S::DisplayOn, S::DisplayOff, S::HoldAgain},
         {"create", "state +system", "create", "state +system +display", "create", "state +system",
          "create", "state +system", "state"}},
        {"a display request refused: the execution state keeps the display on",
         "set display",
         {S::Hold, S::DisplayOn, S::DisplayOff, S::Release},
         {"create", "set system", "set display", "state +system +display", "state", "clear system",
          "close"}},
    };
    for (const HoldCase& c : cases) {
        // Declared outside the inner block so that it outlives the inhibitor, whose destructor
        // still makes calls. The lists are compared only after that block ends.
        FakeWindows windows{c.failing, {}, {}};
        fake = &windows;
        {
            WinSleepInhibitor inhibitor(FakeCalls);
            for (Step step : c.steps)
                take(inhibitor, step);
        }
        expect(c.name, windows.calls, c.calls, &asIs);
        if (!windows.calls.empty() && windows.reason != Reason)
            expect<std::string>(c.name, {"another reason"}, {"the hold's reason"}, &asIs);
    }
    fake = nullptr;
}

// ---- The power events, through their window

struct Message {
    WPARAM event;
    // Empty means the message carries no setting and goes out with a zero lParam. It can't be a
    // plain number, because 0 is itself a state: the display is off.
    std::optional<DWORD> display; // a console display state, with PBT_POWERSETTINGCHANGE
    bool otherSetting = false;    // the same, for another setting
};
const Message Suspend{PBT_APMSUSPEND, {}};
const Message ResumeAutomatic{PBT_APMRESUMEAUTOMATIC, {}};
const Message ResumeSuspend{PBT_APMRESUMESUSPEND, {}};
const Message DisplayGoesOff{PBT_POWERSETTINGCHANGE, 0};
const Message DisplayComesOn{PBT_POWERSETTINGCHANGE, 1};
const Message DisplayDims{PBT_POWERSETTINGCHANGE, 2};
// Carries the same 0 as DisplayGoesOff. Code that ignored which setting changed would take it for
// the display going off, and the DisplayComesOn after it, in the last wake case, for a wake.
const Message PowerSourceBattery{PBT_POWERSETTINGCHANGE, 0, true};
const Message PowerStatus{PBT_APMPOWERSTATUSCHANGE, {}};

// SendMessageW to a window of the same thread runs its procedure before it returns, so a buffer on
// the stack lives long enough.
void send(HWND window, const Message& message) {
    // A POWERBROADCAST_SETTING with a DWORD of data, as Windows lays it out.
    alignas(POWERBROADCAST_SETTING) unsigned char
        buffer[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
    auto* setting = reinterpret_cast<POWERBROADCAST_SETTING*>(buffer);
    // GUID_ACDC_POWER_SOURCE
    constexpr GUID PowerSource = {
        0x5d3e9a59, 0xe9d5, 0x4b00, {0xa6, 0xbd, 0xff, 0x34, 0xff, 0x51, 0x65, 0x48}};
    setting->PowerSetting = message.otherSetting ? PowerSource : ConsoleDisplayState;
    setting->DataLength = sizeof(DWORD);
    const DWORD data = message.display.value_or(0);
    // Data is declared as a single byte, so the DWORD is copied in by offset: 16 bytes of GUID and
    // 4 of length put it at byte 20.
    std::memcpy(buffer + offsetof(POWERBROADCAST_SETTING, Data), &data, sizeof data);
    SendMessageW(window, WM_POWERBROADCAST, message.event,
                 message.display ? reinterpret_cast<LPARAM>(setting) : 0);
}

// Empties this thread's queue without waiting for more. A resume is told from here, not from
// inside send().
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

std::string nameOf(const PowerEvent& event) {
    return event == PowerEvent::Sleeping ? "Sleeping" : "Resumed";
}

struct WakeCase {
    const char* name;
    std::vector<Message> messages;
    std::vector<PowerEvent> told;
};

void testWakes() {
    using E = PowerEvent;
    // Sleeping comes from Suspend alone, so the display going off and on by itself gives a Resumed
    // with no Sleeping before it. Only a display that was off counts as waking: going from dimmed
    // (2) to on (1) tells nothing.
    const std::vector<WakeCase> cases = {
        {"S3: every message twice, from the broadcast and the registration",
         {Suspend, Suspend, ResumeAutomatic, ResumeAutomatic, ResumeSuspend, ResumeSuspend},
         {E::Sleeping, E::Resumed}},
        {"two sleeps, two wakes, one with a person at the computer",
         {Suspend, ResumeAutomatic, Suspend, ResumeAutomatic, ResumeSuspend},
         {E::Sleeping, E::Resumed, E::Sleeping, E::Resumed}},
        {"Modern Standby, the display on before Windows' resume",
         {DisplayGoesOff, Suspend, DisplayComesOn, ResumeAutomatic},
         {E::Sleeping, E::Resumed}},
        {"Modern Standby, Windows' resume before the display",
         {DisplayGoesOff, Suspend, ResumeAutomatic, ResumeSuspend, DisplayComesOn},
         {E::Sleeping, E::Resumed}},
        {"Modern Standby without Windows' messages: the display alone tells each wake",
         {DisplayGoesOff, DisplayComesOn, DisplayGoesOff, DisplayComesOn},
         {E::Resumed, E::Resumed}},
        {"the display dimmed, or on from the start: nothing slept",
         {DisplayComesOn, DisplayDims, DisplayComesOn},
         {}},
        {"other broadcasts and settings tell nothing",
         {PowerStatus, PowerSourceBattery, DisplayComesOn},
         {}},
    };
    for (const WakeCase& c : cases) {
        // Outlives the power events, whose listener holds a reference to it.
        std::vector<PowerEvent> heard;
        {
            const std::unique_ptr<PowerEvents> events = createPowerEvents();
            events->setListener([&heard](PowerEvent event) { heard.push_back(event); });
            // Looked up by class with any title. FindWindowW sees top-level windows but not
            // message-only ones.
            const HWND window = FindWindowW(WindowClass, nullptr);
            if (!window) {
                expect<std::string>(c.name, {"no window"}, {"the power events' window"}, &asIs);
                continue;
            }
            for (const Message& message : c.messages) {
                send(window, message);
                // Run after each message, so a waiting resume is told before the next message
                // arrives, as when they come some time apart.
                pump();
            }
        }
        expect(c.name, heard, c.told, &nameOf);
        // A window left behind would also be the one a later case might find and send its messages
        // to.
        if (FindWindowW(WindowClass, nullptr))
            expect<std::string>(c.name, {"window left"}, {"window gone"}, &asIs);
    }
}

// Follows one resume through its two stages: noted while the broadcast is handled, told when the
// queue is next emptied. Sleeping has no second stage, so it is heard although nothing is pumped
// after the Suspend.
void testResumeToldLater() {
    std::vector<PowerEvent> heard;
    {
        const std::unique_ptr<PowerEvents> events = createPowerEvents();
        events->setListener([&heard](PowerEvent event) { heard.push_back(event); });
        const HWND window = FindWindowW(WindowClass, nullptr);
        send(window, ResumeAutomatic);
        expect("a resume is not told inside the broadcast", heard, {}, &nameOf);
        pump();
        expect("a resume is told once the broadcast is answered", heard, {PowerEvent::Resumed},
               &nameOf);
        send(window, Suspend);
        send(window, ResumeAutomatic);
    }
    // Pumped after the power events are destroyed: a resume still in the queue would be delivered
    // now and add a second Resumed to the list.
    pump();
    expect("a resume still waiting goes with the power events", heard,
           {PowerEvent::Resumed, PowerEvent::Sleeping}, &nameOf);
}

} // namespace

// Every test runs even when an earlier one has failed, so one run reports all the failures.
int main() {
    testHold();
    testWakes();
    testResumeToldLater();
    if (failures) {
        std::fprintf(stderr, "tst_winpower: %d failed\n", failures);
        return 1;
    }
    std::puts("tst_winpower: all passed");
    return 0;
}
