#pragma once

#include <QDate>

#include <optional>

// Dates typed or stored as separate year, month and day numbers, where a part
// out of range carries into the next unit as calendar arithmetic does.
namespace date_rollover {

// Day 31 of month 2 of 2025 is 3 March 2025; month 13 is January of the next
// year; day 0 is the last day of the month before. None when the year has no
// calendar (year 0, or beyond what QDate holds).
std::optional<QDate> rolledDate(int year, int month, int day);

} // namespace date_rollover
