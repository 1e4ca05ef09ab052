#include "pass_list_csv.h"

#include "globallables.h"
#include "pass_export_readers.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/share_sheet.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"
#include "services/save_instead_of_share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace pass_list_csv_detail {

using namespace pass_export_readers;

// The catalogue row and service frequencies of the exported satellite, looked
// up once per export.
struct SatelliteColumns {
    QString mode = QStringLiteral("N/A");
    QString tone = QStringLiteral("N/A");
    QString txFreq = QStringLiteral("N/A");
    QString rxFreq = QStringLiteral("N/A");
    QString sstv;
    QString ssdv;
    QString digital;
    QString weather;
};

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

// Fields go out as they are. Only a field that would otherwise break the row
// (a comma, quote or line break, e.g. from a typed satellite name) is quoted.
QString csvField(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
    if (!text.contains(special))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

using pass_list_csv::OwnedFile;

// The newest export of each path in this process; older exports leave it alone.
QHash<QString, quint64> &latestExport()
{
    static QHash<QString, quint64> latest;
    return latest;
}

QString fileNameStem(const QString &satellite)
{
    QString stem = satellite;
    stem.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    // A name must stay one plain component of the temporary folder.
    for (QChar &c : stem) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || (c.category() == QChar::Other_Control && !c.isSpace()))
            c = QLatin1Char('_');
    }
    static const QRegularExpression whiteRun(QStringLiteral("\\s+"));
    static const QRegularExpression trailingUnderscores(QStringLiteral("_+$"));
    stem.replace(whiteRun, QStringLiteral("_"));
    stem.remove(trailingUnderscores);
    return stem;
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
    return QStringLiteral("pelorin_passes_") + fileNameStem(satellite) + QStringLiteral(".csv");
}

QString shareSubject(const QString &satellite, qsizetype passCount)
{
    return satellite + QStringLiteral(" Pass Predictions - ") + QString::number(passCount) + QStringLiteral(" Passes");
}

QString digitalColumn(std::optional<double> downlink, std::optional<double> uplink)
{
    if (downlink)
        return SatelliteServiceFreqs::freqText(*downlink);
    if (uplink)
        return SatelliteServiceFreqs::freqText(*uplink);
    return QString();
}

QString generatePassPredictionsCsv(const QList<PassRecord> &passes, const QString &satelliteFieldText)
{
    using pass_list_csv_detail::csvField;
    const QString sat = exportSatellite(satelliteFieldText);
    const pass_list_csv_detail::SatelliteColumns extra = pass_list_csv_detail::satelliteColumns(sat);
    const QDateTime now = Clock::instance().nowUtc();

    // The columns that are the same on every line.
    const QString satField = csvField(sat);
    const QString tail = QStringList{csvField(extra.mode), csvField(extra.tone), csvField(extra.txFreq),
                                     csvField(extra.rxFreq), extra.sstv, extra.ssdv, extra.digital, extra.weather}
                             .join(QLatin1Char(','));

    QString out = QLatin1String(header) + QLatin1Char('\n');
    for (qsizetype i = 0; i < passes.size(); ++i) {
        const PassRecord &pass = passes.at(i);
        const Json *aos = passValue(pass, aosKeys());
        const Json *los = passValue(pass, losKeys());
        const std::optional<double> maxEl = maxElevation(pass);
        const auto [aosAz, losAz] = aosLosAzimuth(pass);
        const QStringList fields{
            QString::number(i + 1),
            satField,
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
            tail,
        };
        out += fields.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

// Claims the file just written at path as this export's own.
OwnedFile claimFile(const QString &path)
{
    static quint64 counter = 0;
    OwnedFile owned{path, atomic_file::identityOf(path), ++counter};
    pass_list_csv_detail::latestExport().insert(path, owned.generation);
    return owned;
}

void removeOwnedFile(const OwnedFile &owned)
{
    using namespace pass_list_csv_detail;
    if (owned.path.isEmpty() || !owned.identity)
        return;
    if (latestExport().value(owned.path) != owned.generation)
        return;
    if (atomic_file::identityOf(owned.path) != owned.identity)
        return;
    QFile::remove(owned.path);
    latestExport().remove(owned.path);
}

OwnedFile writeExport(const QString &name, const QByteArray &bytes)
{
    const QString dir = folders::temporaryDir();
    if (dir.isEmpty())
        throw std::runtime_error("temporary folder unavailable");
    const QString path = dir + QLatin1Char('/') + name;
    const QString writeError = atomic_file::writeWholeOrError(path, bytes);
    if (!writeError.isEmpty())
        throw std::runtime_error(writeError.toStdString());
    OwnedFile owned = claimFile(path);
    if (!owned.identity || owned.identity->size == 0)
        throw std::runtime_error("file_creation");
    return owned;
}

QCoro::Task<ShareResult> shareAndRemoveLater(OwnedFile owned, QString subject, QPointer<QObject> page,
                                             std::optional<QRect> origin)
{
    ShareRequest request;
    request.filePath = owned.path;
    request.subject = std::move(subject);
    request.origin = origin;
    request.context = page;
    const std::shared_ptr<ShareSheet> sheet = ShareSheet::instance();
    QCoro::Task<ShareResult> sharing = sheet->share(std::move(request));
    ShareResult result = co_await std::move(sharing);
    switch (result.status) {
    case ShareStatus::success:
        Clock::instance().callLater(deleteDelayMs, nullptr, [owned] { removeOwnedFile(owned); });
        break;
    case ShareStatus::dismissed:
        removeOwnedFile(owned);
        break;
    case ShareStatus::unavailable:
        break;
    }
    co_return result;
}

QString failureMessage(const QString &errorText)
{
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

QCoro::Task<QString> exportPassPredictions(QList<PassRecord> passes, QString satelliteFieldText,
                                           QPointer<QObject> page, std::optional<QRect> origin)
{
    using namespace pass_list_csv_detail;
    if (passes.isEmpty())
        co_return globallables::tr(LabelKey::passesNoPassesToDisplay);

    OwnedFile owned;
    QString errorText;
    try {
        const QString sat = exportSatellite(satelliteFieldText);
        const QByteArray bytes = generatePassPredictionsCsv(passes, satelliteFieldText).toUtf8();
        owned = writeExport(fileName(sat), bytes);

        if (page.isNull()) {
            removeOwnedFile(owned);
            co_return QString();
        }

        const ShareResult result = co_await shareAndRemoveLater(owned, shareSubject(sat, passes.size()), page, origin);
        if (page.isNull())
            co_return QString();
        switch (result.status) {
        case ShareStatus::success:
            co_return save_instead_of_share::shareSuccessText(result, globallables::tr(LabelKey::snackImageShared));
        case ShareStatus::dismissed:
            co_return globallables::tr(LabelKey::snackExportCancelled);
        case ShareStatus::unavailable:
            co_return QString();
        }
        co_return QString();
    } catch (const std::exception &e) {
        errorText = QString::fromUtf8(e.what());
    } catch (...) {
        errorText = QStringLiteral("unknown error");
    }
    removeOwnedFile(owned);
    if (page.isNull())
        co_return QString();
    co_return failureMessage(errorText);
}

void cleanupOldTempFiles()
{
    try {
        const QString dir = folders::temporaryDir();
        if (dir.isEmpty())
            return;
        const QFileInfoList entries =
            QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
        const qint64 now = Clock::instance().nowMs();
        for (const QFileInfo &entry : entries) {
            const QString name = entry.fileName();
            if (!name.contains(QLatin1String("pelorin_passes_"))
                || !(name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".csv"))))
                continue;
            const QDateTime modified = entry.lastModified();
            if (!modified.isValid())
                continue;
            if (now - modified.toMSecsSinceEpoch() >= leftOverAgeMs)
                QFile::remove(entry.filePath());
        }
    } catch (...) {
        // A sweep that cannot list the folder simply does nothing this time.
    }
}

} // namespace pass_list_csv
