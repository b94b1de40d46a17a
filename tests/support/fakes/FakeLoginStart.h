// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginStart.h"

#include <QStringList>

// An entry that is only a flag; `failure` makes the next change fail with that text.
class FakeLoginStart : public LoginStart {
public:
    bool on = false;
    QString failure;
    QStringList calls;

    bool isOn() const override { return on; }
    QString turnOn() override { return change(QStringLiteral("on"), true); }
    QString turnOff() override { return change(QStringLiteral("off"), false); }

private:
    QString change(const QString& call, bool to) {
        calls << call;
        if (!failure.isEmpty())
            return failure;
        on = to;
        return {};
    }
};
