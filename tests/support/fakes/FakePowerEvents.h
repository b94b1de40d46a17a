// SPDX-License-Identifier: MIT
#pragma once

#include "platform/PowerEvents.h"

// The system's sleep and resume, sent by the test.
class FakePowerEvents : public PowerEvents {
public:
    Listener listener;

    void setListener(Listener l) override { listener = std::move(l); }
    void send(PowerEvent event) {
        if (listener)
            listener(event);
    }
};
