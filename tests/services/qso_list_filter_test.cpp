/*
 * Tests QsoListFilter against values read directly from each QsoRecord. setRecords keeps each
 * record's filter date and its grouping year and month, and these must equal the slower readings
 * they replace. filter then returns positions matching call sign and satellite text without regard
 * to case or surrounding blanks, and dates inclusively. group buckets those positions by year and
 * month, newest year first.
 */
#include "services/qso_list_filter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qso_list_filter_tests {

// Only the call, satellite, date and time vary. Mode is FM, the rest is empty, and the timestamp
// is fixed at 9 July 2021 08:00 UTC, which is what an unreadable date falls back to when grouping.
QsoRecord dated(const QString &call, const QString &sat, const QString &date, const QString &time)
{
    return QsoRecord(call, sat, date, time, "FM", "", "", "", "", "", "", "",
                     QDateTime(QDate(2021, 7, 9), QTime(8, 0), QTimeZone::utc()));
}

TEST(QsoListFilter, DatesComputedOnceMatchTheRecordsOwnReading)
{
    // Filter date and grouping month of each record, as kept per load, against
    // the slow readings they stand for.
    const std::pair<const char *, const char *> cases[] = {
        {"20240305", "12:00"}, {"20240231", "25:61"}, {"2024-03-05", "12:00"}, {"+2024011", "1:02"},
        {"00000101", "00:00"}, {"19691231", "23:59:59"}, {"2024030", "12:00"}, {"20241301", "1200"},
        {"abcdefgh", "12:00"}, {"20240305", ""},
    };
    QList<QsoRecord> records;
    for (const auto &[date, time] : cases)
        records.append(dated(date, "ISS", date, time));
    QsoListFilter filter;
    // yearOf and monthOf read what setRecords kept per index, so records must be loaded first.
    filter.setRecords(records);
    for (int i = 0; i < records.size(); ++i) {
        const QsoRecord &r = records[i];
        EXPECT_EQ(QsoListFilter::qsoDateOnlyMs(r), QsoListFilter::qsoDateOnly(r).toMSecsSinceEpoch()) << r.qsoDate.toStdString();
        EXPECT_EQ(r.qsoDateTimeMs(), r.getQsoDateTime().toMSecsSinceEpoch()) << r.qsoDate.toStdString();
        // The reference grouping date is the UTC date of getQsoDateTime.
        const QDate grouping = r.getQsoDateTime().toUTC().date();
        EXPECT_EQ(filter.yearOf(i), grouping.year()) << r.qsoDate.toStdString();
        EXPECT_EQ(filter.monthOf(i), grouping.month()) << r.qsoDate.toStdString();
    }
}

TEST(QsoListFilter, FiltersAreCaseBlindInclusiveAndGroupNewestFirst)
{
    const QList<QsoRecord> records{dated("DL1AA", "SO-50", "20240305", "10:00"), dated("K1BB", "ISS", "20240304", "10:00"),
                                   dated("dl2cc", "AO-7", "20230101", "10:00"), dated("X", "ISS", "2024-03-05", "10:00")};
    QsoListFilter filter;
    filter.setRecords(records);
    const auto day = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc()); };
    // " DL " matches DL1AA and lower-case dl2cc, so the text is trimmed and case is ignored. K1BB
    // and X are left out.
    EXPECT_EQ(filter.filter({" DL ", "", {}, {}}), (QList<int>{0, 2}));
    EXPECT_EQ(filter.filter({"", "50", {}, {}}), QList<int>{0});
    // From and to are both midnight on 5 March, yet record 0 is kept, so the end bound takes in
    // the whole day. Record 3's ten-character "2024-03-05" does not count as that day.
    EXPECT_EQ(filter.filter({"", "", day(2024, 3, 5), day(2024, 3, 5)}), QList<int>{0});
    // A date that is not eight characters counts as 1 January 1970.
    EXPECT_EQ(filter.filter({"", "", std::nullopt, day(2000, 1, 1)}), QList<int>{3});

    // Empty criteria keep all four positions.
    const auto groups = filter.group(filter.filter({}));
    // The record whose date does not read is grouped by its timestamp (2021).
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[2].year, 2021);
    EXPECT_EQ(groups[0].year, 2024);
    // 2024 holds records 0 and 1 only. Record 3 falls into 2021 by its timestamp.
    EXPECT_EQ(groups[0].count, 2);
    EXPECT_EQ(groups[1].year, 2023);
    ASSERT_EQ(groups[0].months.size(), 1);
    // Both March 2024 records land in one month, in the order their positions were given.
    EXPECT_EQ(groups[0].months[0].positions, (QList<int>{0, 1}));
}

} // namespace qso_list_filter_tests
