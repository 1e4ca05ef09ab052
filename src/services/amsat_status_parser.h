#pragma once

#include "models/amsat_models.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

// Reads the AMSAT live status page from its raw text, in time linear in its
// length. Whatever does not match is dropped; nothing here fails on odd markup.
class AmsatStatusParser {
public:
    // Day headers take their year from nowUtc; the first form reads the process clock.
    static AmsatParseResult parse(const QString &html);
    static AmsatParseResult parse(const QString &html, const QDateTime &nowUtc);
    // The reports of one tooltip; pieces that do not read as a report are left out.
    static QList<AmsatReport> splitReports(const QString &tooltip);
    // (designation, mode tag) of "designation_[mode]", or none.
    static std::optional<std::pair<QString, QString>> splitId(const QString &id);
    static QString titleCase(const QString &text);
    static std::optional<AmsatStatusKind> kindForColour(const QString &colour);

    static const QRegularExpression &reportSeparator();
    static const QRegularExpression &br();
    static const QRegularExpression &correctedMark();
    static const QRegularExpression &italicNote();
    static const QRegularExpression &otherTags();
    static const QRegularExpression &stampNew();
    static const QRegularExpression &dateOld();
    static const QRegularExpression &timeOld();

    // Midnight-based UTC date-time; a day past the month's end rolls into the next month.
    static std::optional<QDateTime> utc(int year, int month, int day, int hour, int minute);

private:
    struct RowAnchor {
        QString id;
        qsizetype start = 0; // where the row's match begins
        qsizetype end = 0;   // just after the row's match
    };
    using Tooltips = QHash<QString, QList<AmsatReport>>;

    static Tooltips parseTooltips(const QString &html);
    static QList<QDateTime> parseDayHeaders(const QString &html, const QDateTime &nowUtc);
    static QStringList parseDropdownIds(const QString &html);
    static QList<AmsatRow> parseRows(const QString &html, const QList<QDateTime> &days, const Tooltips &tips);
    static QList<AmsatDayCell> parseCellsInSpan(QStringView span, const QList<QDateTime> &days, const Tooltips &tips);
    static std::optional<AmsatReport> parseReport(const QString &text);
};
