// SPDX-License-Identifier: MIT
#pragma once

// Core Audio's endpoints as a test wants them, since Wine's endpoint volume is a stub: each
// output's level (master and per channel), mute, and the program's own session in the mixer,
// with every call the backend makes kept in `calls`. A level or mute call can be made to fail.
#include "platform/windows/ComObject.h"
#include "platform/windows/WinApi.h"

#include <audiopolicy.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The state of one output, held by shared_ptr so that all COM objects made for it see the same
// values. The mixer session is kept here too and therefore outlives the FakeSession that changed
// it.
struct FakeEndpoint {
    std::wstring id;
    // Read by Activate and GetState only: a volume object obtained while the output was active
    // goes on answering after an unplug.
    DWORD state = DEVICE_STATE_ACTIVE;
    std::vector<float> channels{1.0f, 1.0f};
    bool mute = false;
    float sessionLevel = 1.0f;
    bool sessionMute = false;
    HRESULT levelAnswer = S_OK; // what a change of the level answers
    HRESULT muteAnswer = S_OK;  // what a change of the mute answers

    // The loudest channel is the master level, so {0.02, 0.05} gives 0.05. The list must not be
    // empty, as the end iterator would be dereferenced.
    float master() const { return *std::max_element(channels.begin(), channels.end()); }
};

// The system's side of the fake. The COM objects below hold a plain reference to it, so it has to
// outlive them.
struct FakeAudio {
    std::map<std::wstring, std::shared_ptr<FakeEndpoint>> endpoints;
    std::wstring defaultId;
    // The one registered listener, null when there is none. The reference on it is taken and given
    // back by the enumerator's register and unregister calls.
    IMMNotificationClient* client = nullptr;
    QStringList calls;

    // The first endpoint added becomes the default, without a notification. Use each id once: a
    // second add replaces the entry, and a reference returned earlier then lasts only as long as a
    // COM object holds the old endpoint.
    FakeEndpoint& add(const std::wstring& id, float level, bool muted) {
        auto endpoint = std::make_shared<FakeEndpoint>();
        endpoint->id = id;
        endpoint->channels = {level, level};
        endpoint->mute = muted;
        endpoints[id] = endpoint;
        if (defaultId.empty())
            defaultId = id;
        return *endpoint;
    }
    // Throws std::out_of_range for an id that was not added.
    FakeEndpoint& at(const std::wstring& id) { return *endpoints.at(id); }
    void note(const QString& call) { calls << call; }

    // As the system tells it: every role's default changes, the console's among them.
    void makeDefault(const std::wstring& id) {
        // Set before the callbacks, so a client that asks for the default from inside one gets the
        // new output.
        defaultId = id;
        if (client) {
            for (ERole role : {eConsole, eMultimedia, eCommunications})
                client->OnDefaultDeviceChanged(eRender, role, id.empty() ? nullptr : id.c_str());
        }
    }
    // Unplugged: the output is no longer active, and the default moves to `next` (none: empty).
    void unplug(const std::wstring& id, const std::wstring& next) {
        // The state changes first, then the client hears of it, and the default moves last. A
        // client that reacts to the first callback can no longer activate this output, though it
        // is still the default.
        at(id).state = DEVICE_STATE_UNPLUGGED;
        if (client)
            client->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_UNPLUGGED);
        makeDefault(next);
    }
    // Plugged in again, with what the system kept for it.
    void plugIn(const std::wstring& id, float level, bool muted) {
        FakeEndpoint& endpoint = at(id);
        endpoint.state = DEVICE_STATE_ACTIVE;
        // Every channel gets the same level, so an earlier balance is lost: {0.02, 0.05} plugged
        // in at 0.1 becomes {0.1, 0.1}. The number of channels stays.
        endpoint.channels.assign(endpoint.channels.size(), level);
        endpoint.mute = muted;
        if (client)
            client->OnDeviceStateChanged(id.c_str(), DEVICE_STATE_ACTIVE);
        makeDefault(id);
    }
};

// The program's slider and mute in the mixer. Changes are noted in `calls` without the endpoint's
// id, so they do not count among that output's own level calls.
class FakeSession final : public ComObject<ISimpleAudioVolume> {
public:
    FakeSession(FakeAudio& audio, std::shared_ptr<FakeEndpoint> endpoint)
        : m_audio(audio), m_endpoint(std::move(endpoint)) {}
    HRESULT STDMETHODCALLTYPE SetMasterVolume(float level, LPCGUID) override {
        m_audio.note(QStringLiteral("session level %1").arg(level));
        m_endpoint->sessionLevel = level;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMasterVolume(float* level) override {
        *level = m_endpoint->sessionLevel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMute(const WINBOOL mute, LPCGUID) override {
        m_audio.note(QStringLiteral("session mute %1").arg(mute));
        // WINBOOL is an int and any non-zero value means true, hence the comparison with FALSE.
        m_endpoint->sessionMute = mute != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* mute) override {
        *mute = m_endpoint->sessionMute;
        return S_OK;
    }

private:
    FakeAudio& m_audio;
    std::shared_ptr<FakeEndpoint> m_endpoint;
};

class FakeSessions final : public ComObject<IAudioSessionManager> {
public:
    FakeSessions(FakeAudio& audio, std::shared_ptr<FakeEndpoint> endpoint)
        : m_audio(audio), m_endpoint(std::move(endpoint)) {}
    HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD,
                                                     IAudioSessionControl**) override {
        return E_NOTIMPL;
    }
    // Each call makes a new object and hands over its first reference, which the caller releases.
    // Level and mute persist between calls because they belong to the endpoint.
    HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID session, DWORD crossProcess,
                                                   ISimpleAudioVolume** volume) override {
        // The process's own default session only.
        if (session || crossProcess)
            return E_INVALIDARG;
        *volume = new FakeSession(m_audio, m_endpoint);
        return S_OK;
    }

private:
    FakeAudio& m_audio;
    std::shared_ptr<FakeEndpoint> m_endpoint;
};

class FakeEndpointVolume final : public ComObject<IAudioEndpointVolume> {
public:
    FakeEndpointVolume(FakeAudio& audio, std::shared_ptr<FakeEndpoint> endpoint)
        : m_audio(audio), m_endpoint(std::move(endpoint)) {}

    HRESULT STDMETHODCALLTYPE RegisterControlChangeNotify(IAudioEndpointVolumeCallback*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    UnregisterControlChangeNotify(IAudioEndpointVolumeCallback*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetChannelCount(UINT* count) override {
        *count = static_cast<UINT>(m_endpoint->channels.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevel(FLOAT, LPCGUID) override {
        // Noted although it is refused, so a backend that sets decibels instead of the scalar
        // leaves a trace.
        m_audio.note(QStringLiteral("dB level"));
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMasterVolumeLevelScalar(FLOAT level, LPCGUID) override {
        // Noted before the refusal, so refused attempts are counted too. The tests match this
        // wording with a regular expression, `id level` or `id channel n level`, and a change here
        // must be made there as well.
        m_audio.note(QStringLiteral("%1 level %2").arg(name()).arg(level));
        if (FAILED(m_endpoint->levelAnswer))
            return m_endpoint->levelAnswer;
        // As Windows does: the balance stays, the loudest channel takes the level.
        const float loudest = m_endpoint->master();
        // The loudest level is read once before the loop, as rescaling the channels changes what
        // master() returns. Setting {0.02, 0.05} to 0.8 gives 0.02 / 0.05 * 0.8 = 0.32 and 0.8.
        // With all channels at 0 there is no balance to keep, and each takes the level itself.
        for (float& channel : m_endpoint->channels)
            channel = loudest > 0.0f ? channel / loudest * level : level;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevel(FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMasterVolumeLevelScalar(FLOAT* level) override {
        *level = m_endpoint->master();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevel(UINT, FLOAT, LPCGUID) override {
        m_audio.note(QStringLiteral("dB channel level"));
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetChannelVolumeLevelScalar(UINT channel, FLOAT level,
                                                          LPCGUID) override {
        m_audio.note(QStringLiteral("%1 channel %2 level %3").arg(name()).arg(channel).arg(level));
        // The endpoint's refusal comes before the range check, so a refusing endpoint gives its
        // own answer even for a channel it does not have.
        if (FAILED(m_endpoint->levelAnswer))
            return m_endpoint->levelAnswer;
        if (channel >= m_endpoint->channels.size())
            return E_INVALIDARG;
        // Changes one channel only; the master level follows if this was or becomes the loudest.
        m_endpoint->channels[channel] = level;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevel(UINT, FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetChannelVolumeLevelScalar(UINT channel, FLOAT* level) override {
        if (channel >= m_endpoint->channels.size())
            return E_INVALIDARG;
        *level = m_endpoint->channels[channel];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetMute(WINBOOL mute, LPCGUID) override {
        m_audio.note(QStringLiteral("%1 mute %2").arg(name()).arg(mute));
        if (FAILED(m_endpoint->muteAnswer))
            return m_endpoint->muteAnswer;
        const bool was = m_endpoint->mute;
        m_endpoint->mute = mute != FALSE;
        // S_FALSE says the mute was already so. It is a success code: FAILED() lets it through,
        // but a comparison with S_OK would take it for an error.
        return was == m_endpoint->mute ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetMute(WINBOOL* mute) override {
        *mute = m_endpoint->mute;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetVolumeStepInfo(UINT*, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepUp(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VolumeStepDown(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolumeRange(FLOAT*, FLOAT*, FLOAT*) override { return E_NOTIMPL; }

private:
    QString name() const { return QString::fromStdWString(m_endpoint->id); }

    FakeAudio& m_audio;
    std::shared_ptr<FakeEndpoint> m_endpoint;
};

class FakeDevice final : public ComObject<IMMDevice> {
public:
    FakeDevice(FakeAudio& audio, std::shared_ptr<FakeEndpoint> endpoint)
        : m_audio(audio), m_endpoint(std::move(endpoint)) {}

    // Both interfaces are built on the same endpoint, so a change through one device object is
    // seen through another. The casts matter because `out` is a void pointer and must receive
    // exactly the interface asked for.
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD, PROPVARIANT*, void** out) override {
        if (m_endpoint->state != DEVICE_STATE_ACTIVE)
            return AUDCLNT_E_DEVICE_INVALIDATED;
        if (iid == __uuidof(IAudioEndpointVolume))
            *out = static_cast<IAudioEndpointVolume*>(new FakeEndpointVolume(m_audio, m_endpoint));
        else if (iid == __uuidof(IAudioSessionManager))
            *out = static_cast<IAudioSessionManager*>(new FakeSessions(m_audio, m_endpoint));
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        // Room for the terminating zero, in bytes: four characters at two bytes each need 10. The
        // memory comes from CoTaskMemAlloc because the caller frees it with CoTaskMemFree.
        const std::size_t bytes = (m_endpoint->id.size() + 1) * sizeof(wchar_t);
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        std::copy_n(m_endpoint->id.c_str(), m_endpoint->id.size() + 1, *id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
        *state = m_endpoint->state;
        return S_OK;
    }

private:
    FakeAudio& m_audio;
    std::shared_ptr<FakeEndpoint> m_endpoint;
};

// The backend's way in: the enumerator gives devices, a device gives its volume or its session
// manager, and the manager gives the session. All of them work on the one FakeAudio.
class FakeEnumerator final : public ComObject<IMMDeviceEnumerator> {
public:
    explicit FakeEnumerator(FakeAudio& audio) : m_audio(audio) {}

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role,
                                                      IMMDevice** device) override {
        *device = nullptr;
        // Only the console role of an output is served. A question about another role or about
        // recording fails and is noted, so a test can find it.
        if (flow != eRender || role != eConsole) {
            m_audio.note(QStringLiteral("default of another role"));
            return E_INVALIDARG;
        }
        // With no default output the answer is a failure and a null device, the case that
        // unplugging the last output leads to.
        if (m_audio.defaultId.empty())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        *device = new FakeDevice(m_audio, m_audio.endpoints.at(m_audio.defaultId));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR id, IMMDevice** device) override {
        *device = nullptr;
        // An unplugged endpoint is found as well and fails only at Activate, while an unknown id
        // fails here.
        const auto found = m_audio.endpoints.find(id);
        if (found == m_audio.endpoints.end())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
        *device = new FakeDevice(m_audio, found->second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    RegisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        m_audio.client = client;
        // The listener is kept beyond this call, so it needs a reference of its own, which the
        // unregister call gives back.
        client->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    UnregisterEndpointNotificationCallback(IMMNotificationClient* client) override {
        if (client != m_audio.client)
            return E_INVALIDARG;
        // Cleared before Release, which may destroy the client; from here on makeDefault, unplug
        // and plugIn notify nobody.
        m_audio.client = nullptr;
        client->Release();
        return S_OK;
    }

private:
    FakeAudio& m_audio;
};
