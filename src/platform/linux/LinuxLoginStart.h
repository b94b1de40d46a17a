// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginStart.h"

#include <QStringList>

// An XDG autostart entry of the person's own, $XDG_CONFIG_HOME/autostart/<application id>.desktop,
// that starts `program`: by its bare name when the PATH finds this very file under it (the
// installed orvane), else by its absolute path. The entry is written through `write`.
class LinuxLoginStart : public LoginStart {
public:
    LinuxLoginStart(QString program, WholeFileWriter write);

    bool isOn() const override;
    QString turnOn() override;
    QString turnOff() override;

    // Where the entry is, as the environment says now.
    static QString entryPath();
    // The entry's Exec value, as written in the file (its escapes and quotes included).
    QString execValue() const;

private:
    QString m_program;
    WholeFileWriter m_write;
};

// The arguments an Exec value stands for, as a launcher reads it: the file's escapes undone, then
// the quoting, then "%%"; the program first. Empty when the value is not well formed.
QStringList execArguments(const QString& value);
