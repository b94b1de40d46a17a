// SPDX-License-Identifier: MIT
#include "platform/PowerEvents.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QObject>

#include <utility>

#include "platform/windows/WinApi.h"

namespace {

// Windows sends WM_POWERBROADCAST to every top-level window. Qt's window procedure hands each
// message to the application's native filters first, so one filter hears it through whichever
// window Orvane has, once per window.
class WinPowerEvents final : public PowerEvents, private QAbstractNativeEventFilter {
public:
    // The filter takes itself off again as it goes.
    WinPowerEvents() {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }

    void setListener(Listener listener) override { m_listener = std::move(listener); }

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "windows_generic_MSG") {
            const auto* msg = static_cast<const MSG*>(message);
            if (msg->message == WM_POWERBROADCAST)
                powerBroadcast(msg->wParam);
        }
        return false; // Qt and other filters see it as well
    }

    void powerBroadcast(WPARAM event) {
        switch (event) {
        case PBT_APMSUSPEND:
            if (m_sleeping)
                return;
            m_sleeping = true;
            m_resumeTold = false;
            // At once: the system sleeps as soon as every window has answered.
            if (m_listener)
                m_listener(PowerEvent::Sleeping);
            return;
        case PBT_APMRESUMEAUTOMATIC:
        case PBT_APMRESUMESUSPEND:
            // Every wake brings the first; the second follows, maybe minutes later, once a person
            // is at the computer. The same wake is told once.
            m_sleeping = false;
            if (m_resumeTold)
                return;
            m_resumeTold = true;
            // Outside the window procedure, so that what waking sets off (a tick, a ring, the
            // window brought forward) does not hold up the system's broadcast.
            QMetaObject::invokeMethod(
                &m_context,
                [this] {
                    if (m_listener)
                        m_listener(PowerEvent::Resumed);
                },
                Qt::QueuedConnection);
            return;
        default:
            return;
        }
    }

    Listener m_listener;
    bool m_sleeping = false;
    bool m_resumeTold = false;
    QObject m_context; // a report still queued goes with it
};

} // namespace

std::unique_ptr<PowerEvents> createPowerEvents() {
    return std::make_unique<WinPowerEvents>();
}
