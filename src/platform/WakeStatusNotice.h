// SPDX-License-Identifier: MIT
#pragma once

#include "platform/WakeTimer.h"

#include <QObject>

#include <optional>
#include <utility>

// How a wake timer tells its listener: each new status once, queued, so that it never arrives
// inside the owner's own call. A report still queued goes with this object.
class WakeStatusNotice {
public:
    void setListener(WakeTimer::Listener listener) { m_listener = std::move(listener); }

    void report(const WakeStatus& status) {
        if (m_last && m_last->canWake == status.canWake && m_last->reason == status.reason)
            return;
        m_last = status;
        QMetaObject::invokeMethod(
            &m_context,
            [this, status] {
                if (m_listener)
                    m_listener(status);
            },
            Qt::QueuedConnection);
    }

private:
    WakeTimer::Listener m_listener;
    std::optional<WakeStatus> m_last;
    QObject m_context;
};
