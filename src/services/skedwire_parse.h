#pragma once

#include "services/skedwire_service.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>

// Reads the fields of an announced activation tolerantly: each fact under a
// fixed list of alias keys, texts or numbers, times with or without a zone
// (none means UTC). Never fails; nothing usable gives an empty text or no time.
namespace skedwire_parse {

// A value's text: texts unchanged, numbers by their shortest decimal text,
// booleans by their word, objects and arrays by their compact JSON.
QString valueText(const nlohmann::ordered_json &value);
// The first non-empty trimmed text among keys, in order; missing and null keys are skipped.
QString str(const SkedwireRecord &record, std::initializer_list<const char *> keys);

// An ISO 8601 date and time; a text without a zone counts as UTC.
std::optional<QDateTime> skedwireParseUtcLoose(const QString &text);
std::optional<QDateTime> skedwireAos(const SkedwireRecord &record);
std::optional<QDateTime> skedwireLos(const SkedwireRecord &record);

QString skedwireCallsign(const SkedwireRecord &record);
QString skedwireSatelliteName(const SkedwireRecord &record);
QString skedwireGrids(const SkedwireRecord &record);
QString skedwireFreq(const SkedwireRecord &record);
QString skedwireMode(const SkedwireRecord &record);
QString skedwireComment(const SkedwireRecord &record);

// At least three decimals: 145.8 → 145.800; 435.0125 stays.
QString fmtMhz(double mhz);

// The records not yet over (by LOS, else AOS) at the clock's present, soonest AOS first.
QList<SkedwireRecord> skedwireFilterUpcoming(const QList<SkedwireRecord> &records);
// How many records have neither a readable AOS nor a readable LOS.
int skedwireUnreadableTimes(const QList<SkedwireRecord> &records);

} // namespace skedwire_parse
