// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTime>

#include <optional>

// A day's hours and an hour's minutes: an hour or minute is valid from 0 to below these.
constexpr int HourLimit = 24;
constexpr int MinuteLimit = 60;
// What an hour or minute field holds when it holds no valid value.
inline const QString NoField = QStringLiteral("--");

// An hour or minute as typed or stored: converted like any number of the program, and valid
// only from 0 to below `limit`.
std::optional<int> parseTimeField(const QString& text, int limit);
// An alarm time from its hour and minute texts; nothing when either is not valid.
std::optional<QTime> parseTime(const QString& hour, const QString& minute);
// Two digits, as the clock shows it.
QString twoDigits(int n);
// A slot's hour and minute as the entry boxes and the settings file show them: two digits, or
// "--" for an unset slot.
QString HourOfTime(const std::optional<QTime>& slot);
QString MinuteOfTime(const std::optional<QTime>& slot);
// "hh:mm"; "--:--" for no time.
QString clockText(const std::optional<QTime>& time);
