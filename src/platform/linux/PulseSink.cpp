// SPDX-License-Identifier: MIT
#include "platform/linux/PulseSink.h"

#include "platform/linux/PulseLoop.h"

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

void PulseSink::setVolume(const pa_cvolume& volume, const char* what) {
    if (sent(pa_context_set_sink_volume_by_index(m_context, m_state.index, &volume, &onVolumeSet,
                                                 this),
             what))
        m_state.volume = volume;
}

void PulseSink::setMuted(bool muted, const char* what) {
    if (sent(pa_context_set_sink_mute_by_index(m_context, m_state.index, muted,
                                               muted ? &onMuted : &onUnmuted, this),
             what))
        m_state.mute = muted;
}

bool PulseSink::ready() const {
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

// Asks the server to describe the default sink; one question at a time, and one more when
// something changed while it was asked.
void PulseSink::refresh() {
    if (!ready())
        return;
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_incoming = State{};
    m_refreshAskedAt = m_changesSent;
    pa_operation* operation =
        pa_context_get_sink_info_by_name(m_context, "@DEFAULT_SINK@", &onInfo, this);
    if (!operation)
        return;
    pa_operation_unref(operation);
    m_refreshing = true;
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

void PulseSink::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                        void* data) {
    auto* self = static_cast<PulseSink*>(data);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The server's events include a change of default sink; of the sinks' own, only those
    // that may concern the default one.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK &&
         (kind != PA_SUBSCRIPTION_EVENT_CHANGE || !self->m_state.found ||
          index == self->m_state.index)))
        self->refresh();
}

void PulseSink::onInfo(pa_context* context, const pa_sink_info* info, int eol, void* data) {
    auto* self = static_cast<PulseSink*>(data);
    if (!eol && info) {
        State& sink = self->m_incoming;
        sink.found = true;
        sink.mute = info->mute != 0;
        sink.index = info->index;
        sink.volume = info->volume;
        sink.map = info->channel_map;
        return;
    }
    if (eol < 0)
        self->m_incoming.problem = pa_strerror(pa_context_errno(context));
    self->m_refreshing = false;
    // An answer to a question asked before our own change would undo it here; the change
    // brings its own event, and with it a fresh answer.
    if (self->m_refreshAskedAt == self->m_changesSent) {
        self->m_state = self->m_incoming;
        self->m_known = true;
    } else {
        self->m_refreshAgain = true;
    }
    if (self->m_refreshAgain) {
        self->m_refreshAgain = false;
        self->refresh();
    }
    self->m_loop.signal();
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
