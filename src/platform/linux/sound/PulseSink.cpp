// SPDX-License-Identifier: MIT
#include "platform/linux/sound/PulseSink.h"

#include "platform/linux/sound/PulseLoop.h"

#include <algorithm>
#include <utility>

PulseSink::PulseSink(PulseLoop& loop, Tell tell) : m_loop(loop), m_tell(std::move(tell)) {}

void PulseSink::follow(pa_context* context) {
    m_context = context;
    pa_context_set_subscribe_callback(context, &onEvent, this);
    pa_operation* operation =
        pa_context_subscribe(context,
                             static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                 PA_SUBSCRIPTION_MASK_SERVER),
                             nullptr, nullptr);
    if (operation)
        pa_operation_unref(operation);
    refresh();
}

void PulseSink::forget() {
    m_known = false;
    m_refreshing = false;
    m_refreshAgain = false;
    // Operations die with the connection, and their callbacks with them.
    m_pendingChanges = 0;
    if (m_context)
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    m_context = nullptr;
}

const PulseSink::Output* PulseSink::State::find(const std::string& name) const {
    for (const Output& output : outputs) {
        if (output.name == name)
            return &output;
    }
    return nullptr;
}

bool PulseSink::waitDescribed(std::uint32_t playing, pa_usec_t deadline) {
    // The first description is asked for as the connection is made; it is on its way.
    if (!m_loop.waitUntil([this] { return m_known || !ready(); }, deadline) || !m_known)
        return false;
    // The sink the alarm plays on may be newer than the description, as when an output comes
    // back under its name: what it holds is on its way too.
    m_loop.waitUntil([&] { return describes(playing) || !ready(); }, deadline);
    return true;
}

bool PulseSink::describes(std::uint32_t index) const {
    if (index == PA_INVALID_INDEX)
        return true;
    return m_known && std::any_of(m_state.outputs.begin(), m_state.outputs.end(),
                                  [&](const Output& output) { return output.index == index; });
}

PulseSink::Output* PulseSink::own(const Output& output) {
    for (Output& mine : m_state.outputs) {
        if (mine.index == output.index)
            return &mine;
    }
    return nullptr;
}

bool PulseSink::setVolume(const Output& output, const pa_cvolume& volume, const char* what) {
    Output* mine = own(output);
    if (!mine || !sent(pa_context_set_sink_volume_by_index(m_context, mine->index, &volume,
                                                           &onVolumeSet, this),
                       what))
        return false;
    mine->volume = volume;
    return true;
}

bool PulseSink::setMuted(const Output& output, bool muted, const char* what) {
    Output* mine = own(output);
    if (!mine || !sent(pa_context_set_sink_mute_by_index(m_context, mine->index, muted,
                                                         muted ? &onMuted : &onUnmuted, this),
                       what))
        return false;
    mine->mute = muted;
    return true;
}

bool PulseSink::ready() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

// Asks the server which sink is the default, then to describe them all; one question at a time,
// and one more when something changed while it was asked.
void PulseSink::refresh() {
    if (!ready())
        return;
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_incoming = State{};
    m_refreshAskedAt = m_changesSent;
    pa_operation* operation = pa_context_get_server_info(m_context, &onServerInfo, this);
    if (!operation)
        return;
    pa_operation_unref(operation);
    m_refreshing = true;
}

void PulseSink::askSinks() {
    pa_operation* operation = pa_context_get_sink_info_list(m_context, &onInfo, this);
    if (!operation) {
        m_incoming.problem = pa_strerror(pa_context_errno(m_context));
        described();
        return;
    }
    pa_operation_unref(operation);
}

// A change is on its way. Descriptions asked for before it may no longer hold.
bool PulseSink::sent(pa_operation* operation, const char* what) {
    if (!operation) {
        m_tell(std::string(what) + ": " + pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    pa_operation_unref(operation);
    ++m_pendingChanges;
    ++m_changesSent;
    return true;
}

void PulseSink::changeAnswered(int success, const char* what) {
    if (m_pendingChanges > 0)
        --m_pendingChanges;
    if (!success) {
        m_tell(std::string(what) + ": " + pa_strerror(pa_context_errno(m_context)));
        // What was taken for the sink's state is not so.
        refresh();
    }
    m_loop.signal();
}

void PulseSink::onEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
    // A sink came, went or changed, or the default moved: the server's events say no more
    // than that, and the whole description is small.
    static_cast<PulseSink*>(data)->refresh();
}

void PulseSink::onServerInfo(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<PulseSink*>(data);
    if (info && info->default_sink_name)
        self->m_incoming.defaultName = info->default_sink_name;
    self->askSinks();
}

void PulseSink::onInfo(pa_context* context, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<PulseSink*>(data);
    if (!eol && info) {
        Output output;
        output.name = info->name ? info->name : "";
        output.index = info->index;
        output.volume = info->volume;
        output.map = info->channel_map;
        output.mute = info->mute != 0;
        self->m_incoming.outputs.push_back(std::move(output));
        return;
    }
    if (eol < 0)
        self->m_incoming.problem = pa_strerror(pa_context_errno(context));
    self->described();
}

void PulseSink::described() {
    m_refreshing = false;
    // An answer to a question asked before our own change would undo it here; the change
    // brings its own event, and with it a fresh answer.
    if (m_refreshAskedAt == m_changesSent) {
        m_state = std::move(m_incoming);
        m_known = true;
    } else {
        m_refreshAgain = true;
    }
    if (m_refreshAgain) {
        m_refreshAgain = false;
        refresh();
    }
    m_loop.signal();
}

void PulseSink::onVolumeSet(pa_context*, int success, void* data) {
    static_cast<PulseSink*>(data)->changeAnswered(success, "cannot set the output volume");
}

void PulseSink::onMuted(pa_context*, int success, void* data) {
    static_cast<PulseSink*>(data)->changeAnswered(success, "cannot mute the output");
}

void PulseSink::onUnmuted(pa_context*, int success, void* data) {
    static_cast<PulseSink*>(data)->changeAnswered(success, "cannot unmute the output");
}
