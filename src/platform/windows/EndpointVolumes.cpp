// SPDX-License-Identifier: MIT
#include "platform/windows/EndpointVolumes.h"

#include "platform/windows/ComObject.h"
#include "platform/windows/WinApi.h"
#include "platform/windows/WinText.h"

#include <audiopolicy.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>
#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <utility>

namespace {

// Holds one reference to a COM object.
template <class T> class Com {
public:
    Com() = default;
    ~Com() { reset(); }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    // Leaves the other one empty, so that the reference is released once, by its new holder.
    Com(Com&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}

    T* operator->() const { return m_p; }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For a call that hands out a reference.
    T** put() {
        // Whatever is held goes first; the call would otherwise write over the pointer and its
        // reference would never be released.
        reset();
        return &m_p;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        // The member is null before Release() runs, so a second reset() does nothing.
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    // Takes a reference of its own to `p`.
    void share(T* p) {
        reset();
        m_p = p;
        if (m_p)
            m_p->AddRef();
    }

private:
    T* m_p = nullptr;
};

// Words for the log, always with the number: 0x80004001 gives "not implemented here, E_NOTIMPL
// 0x80004001".
std::string hresultText(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    switch (hr) {
    case E_NOTIMPL:
        return std::string("not implemented here, E_NOTIMPL ") + code;
    case E_ACCESSDENIED:
        return std::string("access denied, E_ACCESSDENIED ") + code;
    case HRESULT_FROM_WIN32(ERROR_NOT_FOUND):
        return std::string("not found, E_NOTFOUND ") + code;
    default:
        return std::string("error ") + code;
    }
}

// Levels within this of each other are a balanced output, which reads as its master level.
constexpr float Balanced = 1e-4f;

// Endpoint scalars run from 0 to 1, so a level of 1.5 is set as 1.0.
float scalar(double level) {
    return static_cast<float>(std::clamp(level, 0.0, 1.0));
}

// Hears the system's changes of the outputs on a thread of its own and passes them on, until it
// is let go.
class Watcher final : public ComObject<IMMNotificationClient> {
public:
    // Starts with the one reference ComObject counts from; whoever makes a Watcher must release
    // it.
    explicit Watcher(EndpointVolumes::Changed changed) : m_changed(std::move(changed)) {}

    // Takes the mutex that tell() holds during the callback: it waits for a report under way, and
    // none follows once it returns. The callback must therefore not lead back here, or the thread
    // would wait for itself.
    void letGo() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_changed = nullptr;
    }
    // Called with what defaultOutput() found, from another thread than the notifications, hence
    // the atomic.
    void knowDefault(bool hasOutput) { m_hasOutput = hasOutput; }

    // The wave mapper follows the console role's default; when it goes to nothing, there is no
    // output left to play on.
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                     LPCWSTR id) override {
        if (flow != eRender || role != eConsole)
            return S_OK;
        // Stored before tell(), which passes this value on with the text.
        m_hasOutput = id != nullptr;
        tell(id ? "the default output is now " + toUtf8(id) : "there is no output left");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
        tell("the output " + toUtf8(id) +
             (state == DEVICE_STATE_ACTIVE ? " is there" : " is no longer there"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override {
        tell("the output " + toUtf8(id) + " was added");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override {
        tell("the output " + toUtf8(id) + " was removed");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override {
        return S_OK;
    }

private:
    // Passes on whether there is a default output as last known; a device that comes or goes does
    // not change that by itself.
    void tell(const std::string& detail) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_changed)
            m_changed(m_hasOutput, detail);
    }

    // Taken to be true until a look at the default output, or a change of it, says otherwise.
    std::atomic<bool> m_hasOutput{true};
    std::mutex m_mutex;
    EndpointVolumes::Changed m_changed;
};

} // namespace

// What the public methods share: the enumerator, the watcher registered with it and the callbacks.
// Nearly every method goes through control(), which calls device(), which calls get(); the first
// call thus sets everything up.
struct EndpointVolumes::Devices {
    Com<IMMDeviceEnumerator> enumerator;
    bool tried = false;
    // True for S_FALSE as well, when COM was already started in this mode: that call too must be
    // matched by a CoUninitialize().
    bool comStarted = false;
    // Our own reference to it; null until registered, and when registering failed.
    Watcher* watcher = nullptr;
    Complain complain;
    Changed changed;

    // Made at the first call, on the thread that makes every call.
    IMMDeviceEnumerator* get() {
        if (tried)
            return enumerator.get();
        // Set before the attempt, so a failure is final: later calls return the null enumerator
        // without trying again.
        tried = true;
        // An enumerator handed to the constructor is used as it is, and COM is then not started
        // here.
        if (!enumerator) {
            // Single-threaded, as Qt's window thread is: a thread in the other model already
            // serves as well, and is left as it is.
            comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            const HRESULT made =
                CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_INPROC_SERVER,
                                 __uuidof(IMMDeviceEnumerator), enumerator.putVoid());
            if (FAILED(made)) {
                complain("Core Audio cannot be reached: " + hresultText(made));
                return nullptr;
            }
        }
        watcher = new Watcher(changed);
        const HRESULT registered = enumerator->RegisterEndpointNotificationCallback(watcher);
        if (FAILED(registered)) {
            complain("changes of the outputs cannot be followed: " + hresultText(registered));
            // Volumes can still be read and set without notifications. The null pointer tells the
            // destructor that there is nothing to unregister.
            std::exchange(watcher, nullptr)->Release();
        }
        return enumerator.get();
    }

    // The endpoint by id, the default one for an empty id; nothing when it is not there.
    Com<IMMDevice> device(const std::string& id, const std::string& what) {
        Com<IMMDevice> found;
        IMMDeviceEnumerator* devices = get();
        if (!devices) {
            complain(what + ": Core Audio cannot be reached");
            return found;
        }
        // The default is looked up afresh at each call, so an empty id follows the user's choice.
        const HRESULT hr = id.empty()
                               ? devices->GetDefaultAudioEndpoint(eRender, eConsole, found.put())
                               : devices->GetDevice(toWide(id).c_str(), found.put());
        DWORD state = 0;
        if (FAILED(hr) || !found) {
            complain(what + ": " + (id.empty() ? "there is no output" : "the output " + id) + " (" +
                     hresultText(hr) + ")");
            // Emptied on failure, so that callers need only test the result; the reason has been
            // told by then.
            found.reset();
        } else if (FAILED(found->GetState(&state)) || state != DEVICE_STATE_ACTIVE) {
            // Windows still finds an endpoint by its id when it is unplugged or disabled, so being
            // found is not enough.
            complain(what + ": the output " + id + " is gone");
            found.reset();
        }
        return found;
    }

    // Activates the interface `Control` on the endpoint. When the result is empty the reason has
    // already been told, so callers just return.
    template <class Control> Com<Control> control(const std::string& id, const std::string& what) {
        Com<Control> made;
        const Com<IMMDevice> endpoint = device(id, what);
        if (!endpoint)
            return made;
        const HRESULT hr =
            endpoint->Activate(__uuidof(Control), CLSCTX_INPROC_SERVER, nullptr, made.putVoid());
        if (FAILED(hr) || !made) {
            complain(what + ": " + hresultText(hr));
            made.reset();
        }
        return made;
    }

    // Says why, and false, when `hr` failed.
    bool check(HRESULT hr, const std::string& what, const std::string& id) {
        if (SUCCEEDED(hr))
            return true;
        complain(what + (id.empty() ? std::string() : " of the output " + id) + ": " +
                 hresultText(hr));
        return false;
    }
};

// `devices` may be null: get() then makes an enumerator at the first call. Nothing is registered
// here, so no change is reported before that call.
EndpointVolumes::EndpointVolumes(IMMDeviceEnumerator* devices, Complain complain, Changed changed)
    : m_devices(std::make_unique<Devices>()) {
    m_devices->enumerator.share(devices);
    m_devices->complain = std::move(complain);
    m_devices->changed = std::move(changed);
}

EndpointVolumes::~EndpointVolumes() {
    // The order matters: unregistering stops new notifications, letGo() waits for one that is
    // still reporting, and only then does our reference go. The enumerator must be released before
    // CoUninitialize(), which has to run on the thread that started COM.
    if (Watcher* watcher = m_devices->watcher) {
        m_devices->enumerator->UnregisterEndpointNotificationCallback(watcher);
        watcher->letGo();
        watcher->Release();
    }
    m_devices->enumerator.reset();
    if (m_devices->comStarted)
        CoUninitialize();
}

// Not a plain query: the first call starts COM and registers the watcher.
bool EndpointVolumes::available() {
    return m_devices->get() != nullptr;
}

// Empty when there is no default output or its id cannot be read. Either way the watcher learns
// the answer, so its next report starts from it.
std::string EndpointVolumes::defaultOutput() {
    IMMDeviceEnumerator* devices = m_devices->get();
    if (!devices)
        return {};
    Com<IMMDevice> endpoint;
    wchar_t* id = nullptr;
    std::string name;
    if (SUCCEEDED(devices->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.put())) &&
        endpoint && SUCCEEDED(endpoint->GetId(&id)) && id) {
        name = toUtf8(id);
        // The id was allocated by COM for the caller, so it is freed here once copied.
        CoTaskMemFree(id);
    }
    if (m_devices->watcher)
        m_devices->watcher->knowDefault(!name.empty());
    return name;
}

// Left 0.8 and right 0.4 read as they are; 0.5 and 0.50005 differ by less than Balanced and read
// as the master level.
std::optional<Volume> EndpointVolumes::volume(const std::string& id) {
    const std::string what = "cannot read the output volume";
    const auto control = m_devices->control<IAudioEndpointVolume>(id, what);
    float master = 0.0f;
    if (!control || !m_devices->check(control->GetMasterVolumeLevelScalar(&master), what, id))
        return std::nullopt;
    if (!std::isfinite(master))
        return std::nullopt;
    // A balanced output reads as its master level, the position of Windows' own slider; one off
    // the middle, channel by channel, as setVolume() puts it back.
    Volume read = Volume::both(master);
    // Failures from here on are not told: the master level already read is the answer then.
    UINT channels = 0;
    float left = 0.0f;
    float right = 0.0f;
    if (SUCCEEDED(control->GetChannelCount(&channels)) && channels >= 2 &&
        SUCCEEDED(control->GetChannelVolumeLevelScalar(0, &left)) &&
        SUCCEEDED(control->GetChannelVolumeLevelScalar(1, &right)) && std::isfinite(left) &&
        std::isfinite(right) && std::fabs(left - right) >= Balanced)
        read = Volume{left, right};
    return read;
}

bool EndpointVolumes::setVolume(const Volume& volume, const std::string& id) {
    const std::string what = "cannot set the output volume";
    const auto control = m_devices->control<IAudioEndpointVolume>(id, what);
    if (!control)
        return false;
    // Clamped before the comparison, so 1.2 and 1.5 both become 1.0 and count as balanced.
    const float left = scalar(volume.left);
    const float right = scalar(volume.right);
    // The master scalar is the position of Windows' own slider; a balance other than the middle
    // goes back channel by channel.
    if (left == right)
        return m_devices->check(control->SetMasterVolumeLevelScalar(left, nullptr), what, id);
    UINT channels = 0;
    HRESULT hr = control->GetChannelCount(&channels);
    // Stops at the first channel that fails; those before it keep their new level, and check()
    // tells of the failure.
    for (UINT channel = 0; SUCCEEDED(hr) && channel < channels; ++channel) {
        // Channels past the first two take the louder side: 0.3 and 0.6 on six channels give 0.3,
        // then 0.6 five times.
        const float level = channel == 0 ? left : channel == 1 ? right : std::max(left, right);
        hr = control->SetChannelVolumeLevelScalar(channel, level, nullptr);
    }
    return m_devices->check(hr, what, id);
}

// Nothing, rather than false, when the state cannot be read, so that a failure does not pass for
// an unmuted output.
std::optional<bool> EndpointVolumes::muted(const std::string& id) {
    const std::string what = "cannot read the output's mute";
    const auto control = m_devices->control<IAudioEndpointVolume>(id, what);
    BOOL mute = FALSE;
    if (!control || !m_devices->check(control->GetMute(&mute), what, id))
        return std::nullopt;
    return mute != FALSE;
}

bool EndpointVolumes::setMuted(bool muted, const std::string& id) {
    const std::string what = muted ? "cannot mute the output" : "cannot unmute the output";
    const auto control = m_devices->control<IAudioEndpointVolume>(id, what);
    return control && m_devices->check(control->SetMute(muted ? TRUE : FALSE, nullptr), what, id);
}

// Brings the program's own entry in the Windows mixer to full level and unmuted on that output. It
// is separate from the output's volume and mute, and either one can silence the alarm.
bool EndpointVolumes::openSession(const std::string& id) {
    const std::string what = "cannot set the program's own level in the mixer";
    // The null session id below means the process's default session, the one that streams opened
    // without an id join.
    const auto sessions = m_devices->control<IAudioSessionManager>(id, what);
    Com<ISimpleAudioVolume> session;
    if (!sessions ||
        !m_devices->check(sessions->GetSimpleAudioVolume(nullptr, FALSE, session.put()), what, id))
        return false;
    float level = 1.0f;
    BOOL mute = FALSE;
    bool done = true;
    // A level that cannot be read is set all the same; one already full is left alone.
    if (FAILED(session->GetMasterVolume(&level)) || level < 1.0f)
        done = m_devices->check(session->SetMasterVolume(1.0f, nullptr), what, id);
    // The call stands before `done`, so unmuting is tried even when setting the level failed; the
    // result is true only if neither failed.
    if (FAILED(session->GetMute(&mute)) || mute)
        done = m_devices->check(session->SetMute(FALSE, nullptr), what, id) && done;
    return done;
}
