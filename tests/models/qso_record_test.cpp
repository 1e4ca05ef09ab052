/*
 * Checks QsoRecord: its JSON form with fixed keys and string values, and reading of older
 * camelCase keys with fallbacks for bad input. It also covers turning the stored date and time
 * into a UTC instant or display text, copying with edits, and the static checks and conversions
 * for satellite names, ADIF bands, modes, frequencies, times, dates and imported scalar values.
 */
#include "models/qso_record.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace qso_record_tests {

using json = nlohmann::ordered_json;

QsoRecord sample()
{
    // The timestamp (12:35:01.250) differs from the contact time (12:34), so the tests can tell
    // which one a method returns.
    return QsoRecord("DL1ABC", "ISS", "20240501", "12:34", "FM", "JO62qm", "2M", "145.990", "70CM", "437.800",
                     "G0XYZ", "IO91wm", QDateTime(QDate(2024, 5, 1), QTime(12, 35, 1, 250), QTimeZone::utc()));
}

TEST(QsoRecord, WritesKeysInOrderAsStringsAndReadsOlderKeys)
{
    const json j = sample().toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) {
        keys.push_back(it.key());
        EXPECT_TRUE(it->is_string()) << it.key();
    }
    // Fourteen keys in a fixed order: propagation_mode and timestamp come after the twelve text
    // fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"callsign", "sat_name", "qso_date", "time_on", "mode", "gridsquare", "band",
                                              "freq", "rx_band", "rx_freq", "my_callsign", "my_gridsquare",
                                              "propagation_mode", "timestamp"}));
    EXPECT_EQ(j["propagation_mode"], "SAT");
    EXPECT_EQ(j["timestamp"], "2024-05-01T12:35:01.250Z");

    // Uses the older key names (satellite, qsoDate, timeOn, grid, txBand and so on). The satellite
    // "Ariss " is trimmed and read as ISS, so the result equals the sample and writes the same
    // text.
    const json older = json::parse(R"({"callsign":"DL1ABC","satellite":"Ariss ","qsoDate":"20240501","timeOn":"12:34",
        "mode":"FM","grid":"JO62qm","txBand":"2M","txFreq":"145.990","rxBand":"70CM","rxFreq":"437.800",
        "myCallsign":"G0XYZ","myGrid":"IO91wm","timestamp":"2024-05-01T12:35:01.250Z"})");
    const QsoRecord r = QsoRecord::fromJson(older);
    EXPECT_EQ(r, sample());
    EXPECT_EQ(r.toJson().dump(), sample().toJson().dump());
    // Written for the wire, ISS becomes ARISS.
    EXPECT_EQ(QsoRecord::wireSatName(r.satellite), "ARISS");

    // The current key wins over the older one; a missing call sign is empty.
    const QsoRecord both = QsoRecord::fromJson(json::parse(R"({"sat_name":"AO-7","satellite":"SO-50","timestamp":"bad"})"));
    EXPECT_EQ(both.satellite, "AO-7");
    EXPECT_TRUE(both.callsign.isEmpty());
    EXPECT_LE(qAbs(both.timestamp.secsTo(QDateTime::currentDateTimeUtc())), 5);

    // A number where a call sign belongs, an array in grid and a document that is not an object
    // each throw FormatError.
    EXPECT_THROW(QsoRecord::fromJson(json::parse(R"({"callsign":7})")), QsoRecord::FormatError);
    EXPECT_THROW(QsoRecord::fromJson(json::parse(R"({"grid":["JO"]})")), QsoRecord::FormatError);
    EXPECT_THROW(QsoRecord::fromJson(json::parse(R"("text")")), QsoRecord::FormatError);
}

TEST(QsoRecord, ContactTimeAndDisplayFallBack)
{
    QsoRecord r = sample();
    EXPECT_EQ(r.getQsoDateTime(), QDateTime(QDate(2024, 5, 1), QTime(12, 34), QTimeZone::utc()));
    r.timeOn = "23:60";
    // Minute 60 rolls into the next hour and past midnight: 23:60 on 1 May becomes 00:00 on 2 May.
    EXPECT_EQ(r.getQsoDateTime(), QDateTime(QDate(2024, 5, 2), QTime(0, 0), QTimeZone::utc()));
    r.qsoDate = "2024011";
    // A seven-digit date cannot be read, so the record's timestamp is returned and the date is
    // shown as stored.
    EXPECT_EQ(r.getQsoDateTime(), r.timestamp);
    EXPECT_EQ(r.getFormattedDate(), "2024011");
    r.qsoDate = "20241301";
    r.timeOn = "1234";
    // Month 13 alone would roll over, but a time with no colon fails, so the timestamp is returned
    // again.
    EXPECT_EQ(r.getQsoDateTime(), r.timestamp);
    r.timeOn = "00:00";
    // With a readable time, month 13 of 2024 rolls into January 2025.
    EXPECT_EQ(r.getQsoDateTime(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // Display rearranges the digit groups without checking them, so 20241301 shows as 01/13/2024.
    EXPECT_EQ(r.getFormattedDate(), "01/13/2024");

    // Six bare digits gain colons; four bare digits and colon forms are shown as given.
    for (const auto &[in, out] : std::vector<std::pair<QString, QString>>{
             {"123456", "12:34:56"}, {"1234", "1234"}, {"12:34", "12:34"}, {"12:34:56", "12:34:56"}}) {
        r.timeOn = in;
        EXPECT_EQ(r.getFormattedTime(), out) << in.toStdString();
    }

    // Only the fields passed are replaced: the first value lands in callsign and the last in
    // txFreq, while myCallsign and the timestamp stay as in the sample.
    const QsoRecord edited = sample().copyWith({"K1AA", "FN31", "SSB", "20240102", "10M", "29.4", "AO-7", "01:02", "2M", "145.9"});
    EXPECT_EQ(edited.callsign, "K1AA");
    EXPECT_EQ(edited.txFreq, "145.9");
    EXPECT_EQ(edited.myCallsign, "G0XYZ");
    EXPECT_EQ(edited.timestamp, sample().timestamp);
}

TEST(QsoRecord, ValueChecks)
{
    // Only the ariss spelling is trimmed and mapped to ISS, and any other name, even iss, comes
    // back untouched. wireSatName trims and writes ISS as ARISS.
    EXPECT_EQ(QsoRecord::normalizeSatName(" ariss "), "ISS");
    EXPECT_EQ(QsoRecord::normalizeSatName(" iss "), " iss ");
    EXPECT_EQ(QsoRecord::wireSatName(" iss "), "ARISS");
    EXPECT_EQ(QsoRecord::wireSatName(" AO-7 "), "AO-7");

    // Bands are trimmed and matched case-insensitively, but an inner space fails.
    EXPECT_TRUE(QsoRecord::isAdifBand(" 2m"));
    EXPECT_TRUE(QsoRecord::isAdifBand("70cm"));
    EXPECT_FALSE(QsoRecord::isAdifBand("2 M"));
    EXPECT_FALSE(QsoRecord::isAdifBand("10GHZ"));
    EXPECT_TRUE(QsoRecord::isAdifMode("ft8"));
    // ADIF lists FT4 as a submode of MFSK, not a mode of its own, so adifWireMode splits it into
    // MFSK and FT4. APRS goes out as PKT with no submode.
    EXPECT_FALSE(QsoRecord::isAdifMode("FT4"));
    EXPECT_EQ(QsoRecord::adifWireMode("ft4"), std::make_pair(QString("MFSK"), QString("FT4")));
    EXPECT_EQ(QsoRecord::adifWireMode("aprs"), std::make_pair(QString("PKT"), QString()));
    EXPECT_EQ(QsoRecord::adifWireMode("cw"), std::make_pair(QString("CW"), QString()));

    // A frequency must be a positive decimal with a digit before any point. Surrounding spaces are
    // allowed; zero, a sign, a comma, an exponent and a bare leading point fail.
    for (const char *ok : {"145.990", "435", " 1.0 "})
        EXPECT_TRUE(QsoRecord::isAdifFreq(ok)) << ok;
    for (const char *bad : {"0", "0.0", "-145", "145,9", "1e3", ".5", ""})
        EXPECT_FALSE(QsoRecord::isAdifFreq(bad)) << bad;

    // Second 60 passes for a leap second. The hour needs two digits and must be below 24, minutes
    // stop at 59, and the colon is required.
    for (const char *ok : {"23:59:60", "00:00", "12:34:56"})
        EXPECT_TRUE(QsoRecord::isPlausibleTimeOn(ok)) << ok;
    for (const char *bad : {"24:00", "9:05", "12:60", "12:34:61", "1234"})
        EXPECT_FALSE(QsoRecord::isPlausibleTimeOn(bad)) << bad;
    // Needs eight digits, a year from 1900 to 2999, and a real calendar day: 29 February passes in
    // 2024 but not in 2023.
    for (const char *ok : {"20240229", "19000101", "29991231"})
        EXPECT_TRUE(QsoRecord::isPlausibleQsoDate(ok)) << ok;
    for (const char *bad : {"18991231", "30000101", "20230229", "20241301", "2024011", "2024-01-01"})
        EXPECT_FALSE(QsoRecord::isPlausibleQsoDate(bad)) << bad;

    const json long65 = std::string(65, 'a');
    const json long64 = std::string(64, 'a');
    // The literal is split so that \x01 does not swallow the following 1 as another hex digit.
    // Control characters are removed and the ends trimmed.
    const json ctrl = " DL\x01" "1ABC\x7f ";
    const json num = 145.99;
    const json arr = json::array({1});
    // Sixty-five characters is one too many and gives no value; sixty-four passes whole.
    EXPECT_EQ(QsoRecord::importScalar(&long65), std::nullopt);
    EXPECT_EQ(QsoRecord::importScalar(&long64)->size(), 64);
    EXPECT_EQ(QsoRecord::importScalar(&ctrl), QString("DL1ABC"));
    // Numbers are turned into text, arrays give no value, and a null pointer gives an empty
    // string.
    EXPECT_EQ(QsoRecord::importScalar(&num), QString("145.99"));
    EXPECT_EQ(QsoRecord::importScalar(&arr), std::nullopt);
    EXPECT_EQ(QsoRecord::importScalar(nullptr), QString());
}

} // namespace
