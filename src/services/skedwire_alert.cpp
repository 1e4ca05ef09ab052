/*
 * Turns the user's form input for an announced activation into the JSON body the activation
 * service accepts, or into the list of every check that failed. skedwireBuildAlertBody drives it.
 * It validates the numeric fields and upper-cases the callsign. It normalises and de-duplicates
 * grid squares through skedwireNormalizeGrid, maps the mode through skedwireCanonicalMode and
 * formats the time through skedwireFormatUtc. skedwireMaxAtFromPass supplies that time from a pass
 * record, and messageOf maps some errors to label keys for display.
 */
#include "services/skedwire_alert.h"

#include "services/skedwire_parse.h"

namespace skedwire_alert {

std::optional<QString> skedwireNormalizeGrid(const QString &input)
{
    const QString text = input.trimmed();
    if (text.size() != 4 && text.size() != 6)
        return std::nullopt;
    // Compares after upper-casing, so "fn" and "FN" both pass; from and to are ASCII bounds
    // compared against the UTF-16 code.
    auto inRange = [](QChar c, char from, char to) {
        const QChar upper = c.toUpper();
        return upper.unicode() >= from && upper.unicode() <= to;
    };
    if (!inRange(text[0], 'A', 'R') || !inRange(text[1], 'A', 'R') || !inRange(text[2], '0', '9')
        || !inRange(text[3], '0', '9'))
        return std::nullopt;
    // Field letters are upper-cased and subsquare letters lower-cased: "fn31PR" becomes "FN" +
    // "31" + "pr".
    QString result = text.left(2).toUpper() + text.mid(2, 2);
    if (text.size() == 6) {
        if (!inRange(text[4], 'A', 'X') || !inRange(text[5], 'A', 'X'))
            return std::nullopt;
        result += text.mid(4, 2).toLower();
    }
    return result;
}

std::optional<QString> skedwireCanonicalMode(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The listed spelling is returned, not the input's, so " cw " gives "CW".
    for (const char *mode : {"SSB", "CW", "Data", "FM"})
        if (trimmed.compare(QLatin1String(mode), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(mode);
    return std::nullopt;
}

QString skedwireFormatUtc(const QDateTime &time)
{
    // Converted to UTC first, then each part is zero-padded to a fixed width; milliseconds are
    // never written.
    const QDateTime utc = time.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

std::optional<QDateTime> skedwireMaxAtFromPass(const PassRecord &pass)
{
    if (!pass.is_object())
        return std::nullopt;
    // A missing or null max_time gives no time, and a value that is not ISO text fails later in
    // the loose parse.
    const auto value = pass.find("max_time");
    if (value == pass.end() || value->is_null())
        return std::nullopt;
    // The loose parse appends the zone itself when the text has none.
    return skedwire_parse::skedwireParseUtcLoose(skedwire_parse::valueText(*value).trimmed());
}

SkedwireAlertBuild skedwireBuildAlertBody(const SkedwireAlertInput &input)
{
    QList<SkedwireAlertError> errors;
    if (!input.satelliteNumber || *input.satelliteNumber < 1)
        errors.append(SkedwireAlertError::satelliteMissing);
    // The negated range test also rejects NaN, which compares false both ways.
    if (!input.observerLat || !(*input.observerLat >= -90 && *input.observerLat <= 90))
        errors.append(SkedwireAlertError::observerLatOutOfRange);
    if (!input.observerLon || !(*input.observerLon >= -180 && *input.observerLon <= 180))
        errors.append(SkedwireAlertError::observerLonOutOfRange);
    if (!input.maxTime || !input.maxTime->isValid())
        errors.append(SkedwireAlertError::maxAtMissing);

    const QString callsign = input.callsign.trimmed().toUpper();
    if (callsign.size() < minCallsignLength)
        errors.append(SkedwireAlertError::callsignTooShort);

    // Blank entries are dropped before counting, so maxGrids limits the non-blank entries as
    // typed, before duplicates merge: five entries of which two are "fn31" and "FN31" still count
    // as five and fail.
    QStringList entries;
    for (const QString &grid : input.grids) {
        const QString trimmed = grid.trimmed();
        if (!trimmed.isEmpty())
            entries.append(trimmed);
    }
    if (entries.isEmpty())
        errors.append(SkedwireAlertError::gridsMissing);
    else if (entries.size() > maxGrids)
        errors.append(SkedwireAlertError::gridsTooMany);
    QStringList grids;
    bool malformed = false;
    for (const QString &entry : entries) {
        const auto normalised = skedwireNormalizeGrid(entry);
        if (!normalised) {
            // Only one gridMalformed error is recorded, however many entries are bad.
            if (!malformed)
                errors.append(SkedwireAlertError::gridMalformed);
            malformed = true;
        } else if (!grids.contains(*normalised)) {
            grids.append(*normalised);
        }
    }

    const QString comment = input.comment.trimmed();
    if (comment.size() > maxCommentLength)
        errors.append(SkedwireAlertError::commentTooLong);
    // A missing or blank mode is allowed and leaves mode out of the body; only a non-blank unknown
    // text is an error.
    const QString modeText = input.mode.value_or(QString()).trimmed();
    const auto mode = skedwireCanonicalMode(modeText);
    if (!modeText.isEmpty() && !mode)
        errors.append(SkedwireAlertError::modeUnknown);

    // Any single error withholds the body; the caller gets every failed check together.
    if (!errors.isEmpty())
        return {std::nullopt, errors};

    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["satellite_number"] = *input.satelliteNumber;
    body["observer_lat"] = *input.observerLat;
    body["observer_lon"] = *input.observerLon;
    body["max_at"] = skedwireFormatUtc(*input.maxTime).toStdString();
    body["callsign"] = callsign.toStdString();
    nlohmann::ordered_json gridArray = nlohmann::ordered_json::array();
    for (const QString &grid : grids)
        gridArray.push_back(grid.toStdString());
    body["grids"] = gridArray;
    if (mode)
        body["mode"] = mode->toStdString();
    if (!comment.isEmpty())
        body["comment"] = comment.toStdString();
    body["chat_enabled"] = input.chatEnabled;
    return {body, {}};
}

std::optional<LabelKey> messageOf(SkedwireAlertError error)
{
    switch (error) {
    case SkedwireAlertError::callsignTooShort:
        return LabelKey::skedwireErrCallsign;
    case SkedwireAlertError::gridsMissing:
    case SkedwireAlertError::gridMalformed:
        return LabelKey::skedwireErrGrid;
    case SkedwireAlertError::gridsTooMany:
        return LabelKey::skedwireErrGridsTooMany;
    case SkedwireAlertError::commentTooLong:
        return LabelKey::skedwireErrComment;
    // satelliteMissing, both coordinate errors, maxAtMissing and modeUnknown have no message of
    // their own here.
    default:
        return std::nullopt;
    }
}

} // namespace skedwire_alert
