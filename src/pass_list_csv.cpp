/*
 * Builds the pass-list CSV text and hands it to export_handover for sharing and later removal.
 * csvText is the one row builder for both the single-satellite list and the field trip's list;
 * they differ only in the function that names each row's satellite. The catalogue and service
 * columns are cached per normalised name within one export, so a satellite that repeats is looked
 * up once. The export coroutines reject an empty list, pack name, UTF-8 bytes, subject and removal
 * policy into an Export, then share, which turns thrown errors into a fixed message and stays
 * silent once the page is gone. The cleanup functions sweep left-overs by name pattern and age.
 */
#include "pass_list_csv.h"

#include "globallables.h"
#include "pass_export_readers.h"
#include "platform/clock.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"

#include <QHash>
#include <QRegularExpression>

#include <functional>

#include <exception>

namespace pass_list_csv_detail {

using namespace pass_export_readers;

// The catalogue row and service frequencies of the exported satellite, looked
// up once per export.
struct SatelliteColumns {
    // These four stay "N/A" when the catalogue has no row for the satellite.
    QString mode = QStringLiteral("N/A");
    QString tone = QStringLiteral("N/A");
    QString txFreq = QStringLiteral("N/A");
    QString rxFreq = QStringLiteral("N/A");
    // These four stay empty when the satellite has no frequency for that service.
    QString sstv;
    QString ssdv;
    QString digital;
    QString weather;
};

// An absent frequency gives an empty cell, not "N/A".
QString frequencyColumn(std::optional<double> mhz)
{
    return mhz ? SatelliteServiceFreqs::freqText(*mhz) : QString();
}

SatelliteColumns satelliteColumns(const QString &sat)
{
    SatelliteColumns c;
    if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(sat)) {
        c.mode = row->mode();
        c.tone = row->tone();
        c.txFreq = row->txFreq();
        c.rxFreq = row->rxFreq();
    }
    c.sstv = frequencyColumn(SstvSatelliteData::getSstvFrequency(sat));
    c.ssdv = frequencyColumn(SstvSatelliteData::getSsdvFrequency(sat));
    c.digital = pass_list_csv::digitalColumn(DigitalSatelliteData::getDigitalRxFreq(sat),
                                             DigitalSatelliteData::getDigitalTxFreq(sat));
    c.weather = frequencyColumn(WeatherSatelliteData::getWeatherFrequency(sat));
    return c;
}

using pass_list_csv::csvField;

QString fileNameStem(const QString &satellite)
{
    QString stem = satellite;
    // Parentheses go first, then white space runs collapse: "AO-91 (Fox 1B)" -> "AO-91_Fox_1B".
    // Tabs and line breaks are control characters but also spaces, so they are left for the run
    // replacement rather than turned into "_" one by one.
    stem.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    // A name must stay one plain component of the temporary folder.
    for (QChar &c : stem) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || (c.category() == QChar::Other_Control && !c.isSpace()))
            c = QLatin1Char('_');
    }
    static const QRegularExpression whiteRun(QStringLiteral("\\s+"));
    static const QRegularExpression trailingUnderscores(QStringLiteral("_+$"));
    stem.replace(whiteRun, QStringLiteral("_"));
    // Only trailing underscores are dropped: "SO-50 " -> "SO-50_" -> "SO-50", and "X/" -> "X_" ->
    // "X".
    stem.remove(trailingUnderscores);
    return stem;
}

// The whole file: Sat of each line from satelliteOf, the catalogue and
// service columns from that name trimmed and upper-cased, looked up once per name.
QString csvText(const QList<PassRecord> &passes, const std::function<QString(const PassRecord &)> &satelliteOf)
{
    // Taken once so every row's Time_Until counts from the same moment.
    const QDateTime now = Clock::instance().nowUtc();
    QHash<QString, QString> tails;
    QString out = QLatin1String(pass_list_csv::header) + QLatin1Char('\n');
    for (qsizetype i = 0; i < passes.size(); ++i) {
        const PassRecord &pass = passes.at(i);
        const QString sat = satelliteOf(pass);
        // The cache key and catalogue lookup use the normalised name, while the Sat cell keeps the
        // name exactly as satelliteOf gave it.
        const QString lookup = sat.trimmed().toUpper();
        auto tail = tails.find(lookup);
        if (tail == tails.end()) {
            const SatelliteColumns extra = satelliteColumns(lookup);
            // The last eight columns (Mode to Weather) are joined once into one comma-separated
            // text and reused for every later row of the same satellite; only the four catalogue
            // cells go through csvField.
            tail = tails.insert(lookup, QStringList{csvField(extra.mode), csvField(extra.tone), csvField(extra.txFreq),
                                                    csvField(extra.rxFreq), extra.sstv, extra.ssdv, extra.digital,
                                                    extra.weather}
                                            .join(QLatin1Char(',')));
        }
        const Json *aos = passValue(pass, aosKeys());
        const Json *los = passValue(pass, losKeys());
        const std::optional<double> maxEl = maxElevation(pass);
        const auto [aosAz, losAz] = aosLosAzimuth(pass);
        // Sixteen cells plus the cached eight give the 24 columns of header, in its order. Pass_No
        // is 1-based; date and time cells are quoted when needed because they can fall back to the
        // value's own text. The dates come from AOS only.
        const QStringList fields{
            QString::number(i + 1),
            csvField(sat),
            csvField(formatDate(aos, false)),
            csvField(formatTime(aos, false)),
            csvField(formatTime(los, false)),
            csvField(formatDate(aos, true)),
            csvField(formatTime(aos, true)),
            csvField(formatTime(los, true)),
            passDuration(pass),
            timeUntilPass(aos, now),
            oneDecimalOrNa(maxEl),
            qualityGrade(maxEl),
            oneDecimalOrNa(aosAz),
            azimuthToDirection(aosAz),
            oneDecimalOrNa(losAz),
            azimuthToDirection(losAz),
            *tail,
        };
        out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

} // namespace pass_list_csv_detail

namespace pass_list_csv {

using namespace pass_export_readers;

QString exportSatellite(const QString &satelliteFieldText)
{
    return satelliteFieldText.trimmed().toUpper();
}

QString fileNameStem(const QString &satellite)
{
    return pass_list_csv_detail::fileNameStem(satellite);
}

QString fileName(const QString &satellite)
{
    // "ISS (ZARYA)" -> "pelorin_passes_ISS_ZARYA.csv".
    return QStringLiteral("pelorin_passes_") + fileNameStem(satellite) + QStringLiteral(".csv");
}

QString shareSubject(const QString &satellite, qsizetype passCount)
{
    return satellite + QStringLiteral(" Pass Predictions - ") + QString::number(passCount) + QStringLiteral(" Passes");
}

// Fields go out as they are. Only a field that would otherwise break the row
// (a comma, quote or line break, e.g. from a typed satellite name) is quoted.
QString csvField(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
    if (!text.contains(special))
        return text;
    QString quoted = text;
    // Quotes are doubled before wrapping: He said "hi", ok -> "He said ""hi"", ok".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString digitalColumn(std::optional<double> downlink, std::optional<double> uplink)
{
    // The downlink wins when both are known.
    if (downlink)
        return SatelliteServiceFreqs::freqText(*downlink);
    if (uplink)
        return SatelliteServiceFreqs::freqText(*uplink);
    return QString();
}

QString generatePassPredictionsCsv(const QList<PassRecord> &passes, const QString &satelliteFieldText)
{
    const QString sat = exportSatellite(satelliteFieldText);
    // Every row gets the same name; csvText runs to completion here, so capturing sat by reference
    // is enough.
    return pass_list_csv_detail::csvText(passes, [&sat](const PassRecord &) { return sat; });
}

QString generateMultiSatelliteCsv(const QList<PassRecord> &passes)
{
    // A record without a readable name gives an empty Sat cell, and the columns are looked up for
    // the empty name.
    return pass_list_csv_detail::csvText(passes, [](const PassRecord &pass) { return satelliteName(pass); });
}

QString failureMessage(const QString &errorText)
{
    // Checked in this order, so "Permission denied" gets the permission message and "No space left
    // on device" the space message.
    if (errorText.contains(QLatin1String("file_creation")))
        return QStringLiteral("Unable to create export file. Please check storage permissions");
    // System texts begin with a capital ("Permission denied"), so case is ignored.
    if (errorText.contains(QLatin1String("permission"), Qt::CaseInsensitive))
        return QStringLiteral("Storage permission denied. Please enable storage access in Settings");
    if (errorText.contains(QLatin1String("space"), Qt::CaseInsensitive)
        || errorText.contains(QLatin1String("storage"), Qt::CaseInsensitive))
        return QStringLiteral("Not enough storage space. Please free up some space and try again");
    return QStringLiteral("Export failed. Please try again");
}

QCoro::Task<QString> share(export_handover::Export exported, QPointer<QObject> page, std::optional<QRect> origin)
{
    QString errorText;
    try {
        // The view can be destroyed while the share sheet is open, so the QPointer is checked
        // before handing over and again after the await.
        if (page.isNull())
            co_return QString();
        const ShareResult result = co_await export_handover::handOver(std::move(exported), page, origin);
        if (page.isNull())
            co_return QString();
        co_return export_handover::outcomeText(result, globallables::tr(LabelKey::snackImageShared),
                                               globallables::tr(LabelKey::snackExportCancelled));
    } catch (const std::exception &e) {
        // Only the text is kept here; the page check and message choice happen after the handlers.
        errorText = QString::fromUtf8(e.what());
    } catch (...) {
        errorText = QStringLiteral("unknown error");
    }
    if (page.isNull())
        co_return QString();
    co_return failureMessage(errorText);
}

QCoro::Task<QString> exportPassPredictions(QList<PassRecord> passes, QString satelliteFieldText,
                                           QPointer<QObject> page, std::optional<QRect> origin)
{
    // An empty list writes and shares nothing.
    if (passes.isEmpty())
        co_return globallables::tr(LabelKey::passesNoPassesToDisplay);
    const QString sat = exportSatellite(satelliteFieldText);
    // generatePassPredictionsCsv normalises the field text again itself, giving the same name as
    // sat.
    export_handover::Export csv{.name = fileName(sat),
                                .bytes = generatePassPredictionsCsv(passes, satelliteFieldText).toUtf8(),
                                .subject = shareSubject(sat, passes.size()),
                                .removal = removal};
    co_return co_await share(std::move(csv), std::move(page), origin);
}

QString multiShareSubject(qsizetype passCount)
{
    return QStringLiteral("Satellite Pass Predictions - ") + QString::number(passCount) + QStringLiteral(" Passes");
}

QCoro::Task<QString> exportMultiSatellitePredictions(QList<PassRecord> passes, QPointer<QObject> page,
                                                     std::optional<QRect> origin)
{
    if (passes.isEmpty())
        co_return globallables::tr(LabelKey::passesNoPassesToDisplay);
    // The fixed name makes each field-trip export replace the one before.
    export_handover::Export csv{.name = QLatin1String(multiFileName),
                                .bytes = generateMultiSatelliteCsv(passes).toUtf8(),
                                .subject = multiShareSubject(passes.size()),
                                .removal = removal};
    co_return co_await share(std::move(csv), std::move(page), origin);
}

void cleanupOldMultiTempFiles()
{
    export_handover::removeLeftOvers(
        [](const QString &name) {
            // Matches both the field trip's current file name and names containing
            // "Satellite_Pass_Predictions_", in either CSV or PNG.
            return (name.contains(QLatin1String("Satellite_Pass_Predictions_"))
                    || name.contains(QLatin1String("pelorin_passes_multi")))
                && (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".csv")));
        },
        leftOverAgeMs);
}

void cleanupOldTempFiles()
{
    export_handover::removeLeftOvers(
        [](const QString &name) {
            // "pelorin_passes_" also matches "pelorin_passes_multi.csv", so this sweep covers the
            // field trip's CSV as well.
            return name.contains(QLatin1String("pelorin_passes_"))
                && (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".csv")));
        },
        leftOverAgeMs);
}

} // namespace pass_list_csv
