/*
 * Checks qso_export's ADIF, CSV and JSON writers byte for byte and against separate readers. These
 * are a Node ADIF parser, a strict Python ADIF script, and Python's csv and json modules, each run
 * on a file written to a temporary folder. The helper contact builds records that differ only in
 * call, satellite, date and time, and recordLine cuts one record's line out of a full ADIF file.
 * The last tests compare the streamed JSON with nlohmann's own dump and check how unknown
 * satellite names are collected and reported.
 */
#include "services/qso_export.h"

#include "support/independent_reader.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace qso_export_test_detail {

// Mode FM, both bands, both frequencies, the own call G0XYZ and both locators are fixed; the
// timestamp carries 123 ms so the JSON output shows milliseconds.
QsoRecord contact(const QString &call, const QString &sat, const QString &date, const QString &time)
{
    return QsoRecord(call, sat, date, time, "FM", "JO62qm", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm",
                     QDateTime(QDate(2025, 3, 14), QTime(7, 16, 0, 123), QTimeZone::utc()));
}

// Returns the path even if the file could not be opened; the reader run that follows then fails.
QString write(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The record line of one contact, fields only (the header dropped).
QByteArray recordLine(const QsoRecord &r)
{
    // "<EOH>\n\n" is seven bytes, so the slice starts at the first field of the one record.
    const QByteArray all = qso_export::generateAdifContent({r}, QDateTime(QDate(2025, 3, 14), QTime(7, 15, 2), QTimeZone::utc()));
    return all.mid(all.indexOf("<EOH>\n\n") + 7);
}

// Creation time, written into the header's CREATED_TIMESTAMP as date, space, time.
const QDateTime kCreated(QDate(2025, 3, 14), QTime(7, 15, 2), QTimeZone::utc());

} // namespace qso_export_test_detail

namespace {

using namespace qso_export_test_detail;

TEST(QsoExport, AdifFileHasTheHeaderAndOneLinePerContact)
{
    const QList<QsoRecord> log{contact("DL1AA", "ISS", "20250314", "14:25"),
                               contact("K1BB", "AO-91 (Fox-1B)", "20250301", "09:05:30")};
    // Times gain seconds, so 14:25 becomes 142500, and ISS is written as ARISS. The single own
    // call fills both MY_CALLSIGN and STATION_CALLSIGN. Each field is written as
    // <NAME:length>value followed by a space.
    EXPECT_EQ(qso_export::generateAdifContent(log, kCreated),
              QByteArray("ADIF Export from Pelorin\n"
                         "<ADIF_VER:5>3.1.4 <PROGRAMID:7>Pelorin <PROGRAMVERSION:5>6.0.0 "
                         "<CREATED_TIMESTAMP:15>20250314 071502 <EOH>\n"
                         "\n"
                         "<CALL:5>DL1AA <QSO_DATE:8>20250314 <TIME_ON:6>142500 <BAND:2>2M <FREQ:7>145.990 <MODE:2>FM "
                         "<GRIDSQUARE:6>JO62qm <MY_GRIDSQUARE:6>IO91wm <MY_CALLSIGN:5>G0XYZ <STATION_CALLSIGN:5>G0XYZ "
                         "<SAT_NAME:5>ARISS <PROP_MODE:3>SAT <BAND_RX:4>70CM <FREQ_RX:7>437.800 <EOR>\n"
                         "<CALL:4>K1BB <QSO_DATE:8>20250301 <TIME_ON:6>090530 <BAND:2>2M <FREQ:7>145.990 <MODE:2>FM "
                         "<GRIDSQUARE:6>JO62qm <MY_GRIDSQUARE:6>IO91wm <MY_CALLSIGN:5>G0XYZ <STATION_CALLSIGN:5>G0XYZ "
                         "<SAT_NAME:5>AO-91 <PROP_MODE:3>SAT <BAND_RX:4>70CM <FREQ_RX:7>437.800 <EOR>\n"));
}

TEST(QsoExport, AdifFieldsFollowTheirRules)
{
    struct Case {
        const char *name;
        std::function<void(QsoRecord &)> change;
        std::vector<const char *> present; // substrings the record line holds
        std::vector<const char *> absent;  // and must not hold
    };
    // VHF is no ADIF band, so both band and frequency go, while N/A drops only the band. An
    // unreadable date falls back to the record's timestamp, so 07:16 UTC gives 071600. USB becomes
    // MODE SSB with SUBMODE USB, a latitude,longitude own position becomes its six-character
    // locator, and Ö1ÄB counts 6 bytes.
    const Case cases[] = {
        {"band N/A still lets the frequency through", [](QsoRecord &r) { r.txBand = "N/A"; r.txFreq = "145.9"; },
         {"<FREQ:5>145.9 "}, {"<BAND:"}},
        {"a band outside ADIF drops the pair", [](QsoRecord &r) { r.txBand = "VHF"; r.txFreq = "145.9"; },
         {}, {"<BAND:", "<FREQ:"}},
        {"a receive band without frequency", [](QsoRecord &r) { r.rxFreq = ""; }, {"<BAND_RX:4>70CM "}, {"<FREQ_RX:"}},
        {"a decimal comma is no frequency", [](QsoRecord &r) { r.txFreq = "145,990"; }, {"<BAND:2>2M "}, {"<FREQ:"}},
        {"USB is SSB with a submode", [](QsoRecord &r) { r.mode = "usb"; }, {"<MODE:3>SSB <SUBMODE:3>USB "}, {}},
        {"APT has no ADIF form", [](QsoRecord &r) { r.mode = "APT"; }, {}, {"<MODE:", "<SUBMODE:"}},
        {"a 10-character locator is cut to 8", [](QsoRecord &r) { r.grid = "jo62qm12ab"; }, {"<GRIDSQUARE:8>JO62qm12 "}, {}},
        {"a short locator upper-cased", [](QsoRecord &r) { r.grid = "jn58"; }, {"<GRIDSQUARE:4>JN58 "}, {}},
        {"an invalid locator is left out", [](QsoRecord &r) { r.grid = "ZZ99"; }, {}, {"<GRIDSQUARE:"}},
        {"own position as latitude,longitude", [](QsoRecord &r) { r.myGrid = "52.52,13.40"; }, {"<MY_GRIDSQUARE:6>JO62qm "}, {}},
        {"iss is ARISS", [](QsoRecord &r) { r.satellite = " iss "; }, {"<SAT_NAME:5>ARISS "}, {}},
        {"an alias", [](QsoRecord &r) { r.satellite = "GreenCube"; }, {"<SAT_NAME:6>IO-117 "}, {}},
        {"the name inside parentheses", [](QsoRecord &r) { r.satellite = "Fox-1B (AO-91)"; }, {"<SAT_NAME:5>AO-91 "}, {}},
        {"an unknown name as typed, trimmed", [](QsoRecord &r) { r.satellite = " MySat-9 "; }, {"<SAT_NAME:7>MySat-9 "}, {}},
        {"lengths count UTF-8 bytes", [](QsoRecord &r) { r.callsign = QString::fromUtf8("Ö1ÄB"); },
         {"<CALL:6>\xc3\x96" "1\xc3\x84" "B "}, {}},
        {"trailing blanks and tabs cut", [](QsoRecord &r) { r.callsign = "DL1AA \t"; }, {"<CALL:5>DL1AA "}, {}},
        {"only control characters leave the field out", [](QsoRecord &r) { r.myCallsign = QString::fromUtf8("\x01\x02\x7f"); },
         {}, {"<MY_CALLSIGN:", "<STATION_CALLSIGN:"}},
        {"control characters inside are removed", [](QsoRecord &r) { r.callsign = QString::fromUtf8("DL\x07" "1AA"); },
         {"<CALL:5>DL1AA "}, {}},
        {"an unreadable date takes the timestamp", [](QsoRecord &r) { r.qsoDate = "garbage"; },
         {"<QSO_DATE:8>20250314 <TIME_ON:6>071600 "}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same SO-50 record and applies one change.
        QsoRecord r = contact("DL1AA", "SO-50", "20250314", "12:00");
        c.change(r);
        const QByteArray line = recordLine(r);
        for (const char *p : c.present)
            EXPECT_TRUE(line.contains(p)) << line.toStdString();
        for (const char *a : c.absent)
            EXPECT_FALSE(line.contains(a)) << line.toStdString();
        // Whatever changed, each line keeps PROP_MODE SAT and ends with <EOR> and a newline.
        EXPECT_TRUE(line.contains("<PROP_MODE:3>SAT ") && line.endsWith("<EOR>\n"));
    }
}

TEST(QsoExport, TheIndependentAdifParserReadsWhatANewUserExports)
{
    QTemporaryDir dir;
    QList<QsoRecord> log{contact("DL1AA", "ISS", "20250314", "14:25"), contact("K1BB", "NOAA-15", "20250301", "09:05:30")};
    // The empty transmit band and frequency, the APT mode with no ADIF form, the 137MHZ receive
    // band outside ADIF and the empty own call must all leave their fields out. The second record
    // therefore reads back with no FREQ_RX and neither callsign field, although its receive
    // frequency was set.
    log[1].txBand = "";
    log[1].txFreq = "";
    log[1].mode = "APT";
    log[1].rxBand = "137MHZ";
    log[1].myCallsign = "";
    const QString path = write(dir, "pelorin_qso_log.adi", qso_export::generateAdifContent(log, kCreated));
    const ReaderRun run = runReader(QStringLiteral("node"), {testToolsDir() + "/adif/read_adif.js", path});
    ASSERT_TRUE(run.ok) << run.error.toStdString() << "\n(scripts/test installs the reader with npm ci in tests/tools/adif)";
    const QJsonObject read = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(read["header"].toObject().toVariantMap(),
              (QVariantMap{{"text", "ADIF Export from Pelorin"}, {"adif_ver", "3.1.4"}, {"programid", "Pelorin"},
                           {"programversion", "6.0.0"}, {"created_timestamp", "20250314 071502"}}));
    const QJsonArray records = read["records"].toArray();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].toObject().toVariantMap(),
              (QVariantMap{{"call", "DL1AA"}, {"qso_date", "20250314"}, {"time_on", "142500"}, {"band", "2M"},
                           {"freq", "145.990"}, {"mode", "FM"}, {"gridsquare", "JO62qm"}, {"my_gridsquare", "IO91wm"},
                           {"my_callsign", "G0XYZ"}, {"station_callsign", "G0XYZ"}, {"sat_name", "ARISS"},
                           {"prop_mode", "SAT"}, {"band_rx", "70CM"}, {"freq_rx", "437.800"}}));
    EXPECT_EQ(records[1].toObject().toVariantMap(),
              (QVariantMap{{"call", "K1BB"}, {"qso_date", "20250301"}, {"time_on", "090530"}, {"gridsquare", "JO62qm"},
                           {"my_gridsquare", "IO91wm"}, {"sat_name", "NOAA-15"}, {"prop_mode", "SAT"}}));
}

TEST(QsoExport, EveryLengthMatchesTheUtf8BytesOfItsValue)
{
    QTemporaryDir dir;
    // Multi-byte callsign and satellite name, including a snowman sign; the own call is CJK, and
    // the transmit frequency ends in a tab.
    QList<QsoRecord> log{contact(QString::fromUtf8("Ö1ÄB"), QString::fromUtf8("Säntis-1 ☃"), "20250314", "14:25")};
    log[0].myCallsign = QString::fromUtf8("日本1");
    log[0].txFreq = "145.990\t";
    const QString path = write(dir, "pelorin_qso_log.adi", qso_export::generateAdifContent(log, kCreated));
    // The strict script checks each declared length against the value's UTF-8 bytes, so a length
    // counted in characters would fail here.
    const ReaderRun run = runReader(QStringLiteral("/usr/bin/python3"), {testToolsDir() + "/adif_strict.py", path});
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    const QJsonObject read = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(read["header"].toObject()["ADIF_VER"].toString(), "3.1.4");
    const QJsonObject record = read["records"].toArray().at(0).toObject();
    EXPECT_EQ(record["CALL"].toString(), QString::fromUtf8("Ö1ÄB"));
    EXPECT_EQ(record["SAT_NAME"].toString(), QString::fromUtf8("Säntis-1 ☃"));
    EXPECT_EQ(record["MY_CALLSIGN"].toString(), QString::fromUtf8("日本1"));
    EXPECT_EQ(record["STATION_CALLSIGN"].toString(), QString::fromUtf8("日本1"));
    // The trailing tab is cut from the frequency.
    EXPECT_EQ(record["FREQ"].toString(), "145.990");
}

TEST(QsoExport, CsvIsReadBackCellForCellByPythonsStrictReader)
{
    QTemporaryDir dir;
    QList<QsoRecord> log{contact("DL1AA", "iss", "20250314", "14:25"), contact("K1BB", "SO-50", "20250301", "09:05:30")};
    // A comma and quotes in one cell, an empty cell, and a line break in another exercise the
    // quoting; the strict reader raises on a malformed quote.
    log[1].mode = "FM, \"narrow\"";
    log[1].grid = "";
    log[1].myGrid = "line\nbreak";
    const QByteArray csv = qso_export::generateCsvContent(log);
    EXPECT_TRUE(csv.startsWith("Callsign,Date,Time On,Band,Mode,Freq,RX Band,RX Freq,Gridsquare,My Gridsquare,"
                               "My Callsign,Propagation,Satellite\n"));
    // Dates become day/month/year, times gain seconds, and iss becomes ARISS as in ADIF.
    EXPECT_TRUE(csv.contains("\nDL1AA,14/03/2025,14:25:00,2M,FM,145.990,70CM,437.800,JO62qm,IO91wm,G0XYZ,SAT,ARISS\n"));
    EXPECT_TRUE(csv.endsWith("\n"));
    const QString path = write(dir, "pelorin_qso_log.csv", csv);
    const ReaderRun run = runPython(
        "import csv,json,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    rows = list(csv.reader(f, strict=True))\n"
        "print(json.dumps(rows))\n",
        path);
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    // One header row plus two records, every row with 13 cells, shows the line break stayed inside
    // its quoted cell.
    ASSERT_EQ(rows.size(), 3);
    for (const auto &row : rows)
        EXPECT_EQ(row.toArray().size(), 13);
    EXPECT_EQ(rows[2].toArray().toVariantList(),
              (QVariantList{"K1BB", "01/03/2025", "09:05:30", "2M", "FM, \"narrow\"", "145.990", "70CM", "437.800", "",
                            "line\nbreak", "G0XYZ", "SAT", "SO-50"}));
}

TEST(QsoExport, JsonKeepsTheLogKeysInOrderWithExportDateAndTime)
{
    QTemporaryDir dir;
    const QList<QsoRecord> log{contact("DL1AA", "ISS", "20250314", "14:25")};
    const QByteArray json = qso_export::generateJsonContent(log);
    // The whole export is written on a single line.
    EXPECT_FALSE(json.contains('\n'));
    const QString path = write(dir, "pelorin_qso_log.json", json);
    // object_pairs_hook keeps each object as a list of key-value pairs, so the key order is read
    // exactly as written.
    const ReaderRun run = runPython(
        "import json,sys\n"
        "with open(sys.argv[1], encoding='utf-8') as f:\n"
        "    data = json.load(f, object_pairs_hook=lambda pairs: pairs)\n"
        "print(json.dumps(data))\n",
        path);
    ASSERT_TRUE(run.ok) << run.error.toStdString();
    const QJsonArray pairs = QJsonDocument::fromJson(run.out).array().at(0).toArray();
    QStringList keys, values;
    for (const auto &p : pairs) {
        keys << p.toArray().at(0).toString();
        values << p.toArray().at(1).toString();
    }
    EXPECT_EQ(keys, (QStringList{"callsign", "sat_name", "qso_date", "time_on", "mode", "gridsquare", "band", "freq",
                                 "rx_band", "rx_freq", "my_callsign", "my_gridsquare", "propagation_mode", "timestamp"}));
    // The export uses ADIF-style values such as 142500 and ARISS and an ISO UTC timestamp with
    // milliseconds, while the record itself keeps 14:25.
    EXPECT_EQ(values, (QStringList{"DL1AA", "ARISS", "20250314", "142500", "FM", "JO62qm", "2M", "145.990", "70CM",
                                   "437.800", "G0XYZ", "IO91wm", "SAT", "2025-03-14T07:16:00.123Z"}));
    EXPECT_EQ(log[0].timeOn, "14:25") << "the log keeps its own form";
}

// The export is written without a JSON tree; its bytes are still the tree's
// (each record's qsoToExportJson, dumped compact with bad text replaced).
TEST(QsoExport, JsonBytesAreTheTreesForEveryKindOfRecord)
{
    const QDateTime stamp(QDate(2024, 5, 1), QTime(12, 35, 1, 250), QTimeZone::utc());
    // Quotes, backslash, slash, the named escapes, raw control bytes, DEL, accented, CJK and
    // astral characters, plus a lone surrogate that has no valid UTF-8 form.
    QString odd = QStringLiteral("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é 中 🚀");
    odd.append(QChar(0xD800)); // a lone surrogate
    auto rec = [&](const QString &call, const QString &sat, const QString &date, const QString &time, const QDateTime &ts) {
        return QsoRecord(call, sat, date, time, "FM", "JO62qm", "2M", "145.990", "70CM", "437.800", "G0XYZ", "IO91wm", ts);
    };
    // Covers spellings of ISS, a repeated call, the odd text in every field, impossible and empty
    // dates and times, a year past 9999, a null timestamp and a default record.
    const QList<QsoRecord> log{
        rec("DL1AA", "ISS", "20250314", "14:25", stamp),
        rec("DL1AB", " ariss ", "20250314", "14:25:59", stamp),
        rec("DL1AC", "Iss", "20250314", "14:25", stamp),
        rec("DL1AD", "SO-50", "20250314", "14:25", stamp),
        rec("DL1AD", "SO-50", "20250315", "23:59", stamp),
        rec(odd, odd, odd, odd, stamp),
        rec("ROLL", "AO-7", "20240231", "25:61", stamp),
        rec("NODATE", "AO-7", "", "", stamp),
        rec("FAR", "AO-7", "99991231", "23:59", QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc())),
        rec("NOSTAMP", "AO-7", "x", "y", QDateTime()),
        QsoRecord(),
    };
    // Zero, one and all records are compared, so the array brackets and the separators between
    // records are covered too.
    for (qsizetype n : {qsizetype(0), qsizetype(1), log.size()}) {
        nlohmann::ordered_json tree = nlohmann::ordered_json::array();
        for (const QsoRecord &r : log.mid(0, n))
            tree.push_back(qso_export::qsoToExportJson(r));
        // With error_handler_t::replace the dump substitutes invalid UTF-8 instead of throwing;
        // the streamed writer must produce the same bytes.
        EXPECT_EQ(qso_export::generateJsonContent(log.mid(0, n)).toStdString(),
                  tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
            << n << " records";
    }
}

TEST(QsoExport, UnknownSatellitesAreNamedSortedAndCapped)
{
    // Known names such as iss and empty names are skipped; the rest are trimmed, merged so " Zeta
    // " and Zeta count once, and sorted. Past three names the warning shows the first three and
    // "+2 more" for the remaining two of five.
    const struct Case {
        QStringList sats;
        QStringList unknown;
        const char *listed;
    } cases[] = {
        {{"ISS", "SO-50", ""}, {}, nullptr},
        {{" Zeta ", "Alpha", "Zeta", "iss"}, {"Alpha", "Zeta"}, "Alpha, Zeta \u2014 LoTW"},
        {{"E1", "D1", "C1", "B1", "A1"}, {"A1", "B1", "C1", "D1", "E1"}, "A1, B1, C1 +2 more \u2014 LoTW"},
    };
    for (const Case &c : cases) {
        QList<QsoRecord> log;
        for (const QString &s : c.sats)
            log << contact("DL1AA", s, "20250314", "12:00");
        const QStringList unknown = qso_export::unknownSatelliteNames(log);
        EXPECT_EQ(unknown, c.unknown);
        if (c.listed)
            EXPECT_EQ(qso_export::unknownSatelliteWarning(unknown),
                      QStringLiteral("Shared. Not in the satellite catalogue: ") + QString::fromUtf8(c.listed)
                          + QStringLiteral(" matches SAT_NAME against a table, so check the spelling."));
    }
}

} // namespace
