/*
 * Builds QSL-card and QSO-statistics screens from fixed sample data. The card screens render a PNG
 * through the export code, optionally over a background that goes through JPEG encoding and the
 * same cover crop as a stored photo. The decoded image is then shown in a label. The statistics
 * screens either feed computed statistics straight to a card, or import the sample log into
 * storage and wait for the entry page to compute them.
 */
#include "screens.h"

#include "globaldata.h"
#include "homepage2.h"
#include "qso_statistics.h"
#include "services/qsl_background.h"
#include "services/qso_storage_manager.h"
#include "support/test_support.h"
#include "widgets/qsl_card_export.h"
#include "widgets/qso_statistics_card.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimeZone>

namespace {

QslSpec sampleSpec()
{
    QslSpec details;
    details.callsign = QStringLiteral("Z9QXV/P");
    details.myCallsign = QStringLiteral("G0XYZ");
    details.myGrid = QStringLiteral("IO91wm");
    details.date = QStringLiteral("2024-05-01");
    details.time = QStringLiteral("12:34");
    details.satellite = QStringLiteral("SO-50");
    details.mode = QStringLiteral("FM");
    details.band = QStringLiteral("2M");
    return details;
}

// A made-up photo: sky above green land, larger than the card, cover-cropped as a stored background is.
QImage samplePhoto()
{
    QImage photo(1800, 1200, QImage::Format_RGB32);
    QPainter p(&photo);
    // The gradient spans the 700 sky rows; the bottom 500 rows are plain green.
    QLinearGradient sky(0, 0, 0, 700);
    sky.setColorAt(0, QColor(0x20, 0x60, 0xb0));
    sky.setColorAt(1, QColor(0xf0, 0xc0, 0x80));
    p.fillRect(0, 0, 1800, 700, sky);
    p.fillRect(0, 700, 1800, 500, QColor(0x30, 0x70, 0x30));
    p.end();
    // Encoded to JPEG in memory so the crop receives bytes, as it does for a stored background. A
    // failed crop yields a null image.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    return QslBackground::coverCrop(bytes).value_or(QImage());
}

QWidget *cardLabel(bool withPicture)
{
    const QImage background = withPicture ? samplePhoto() : QImage();
    // Without a picture the renderer gets nullptr, not a pointer to a null image.
    const auto png = qsl_card_export::renderQslPng(sampleSpec(), withPicture ? &background : nullptr,
                                                   GlobalData::darkModeEnabled);
    auto *label = new QLabel();
    QImage card;
    // If rendering fails, the label shows an empty pixmap and the screen still builds.
    if (png)
        card.loadFromData(*png, "PNG");
    label->setPixmap(QPixmap::fromImage(card));
    return label;
}

const screens::Registrar qslCard({QStringLiteral("qsl_card"), QSize(1200, 520), [] { return cardLabel(false); }});
const screens::Registrar qslCardPicture({QStringLiteral("qsl_card_background"), QSize(1200, 520), [] {
    return cardLabel(true);
}});

QList<QsoRecord> sampleLog()
{
    // Eight rows, including a lower-case repeat of the first call with a shorter grid, plus grids
    // of four and three characters. The statistics therefore see differing spellings and locator
    // lengths.
    const struct {
        const char *call, *date, *grid;
    } rows[] = {
        {"DL1ABC", "20260103", "JO62qm"}, {"K1XYZ", "20260102", "FN31pr"}, {"JA1AAA", "20251230", "PM95vr"},
        {"VK2DEF", "20251104", "QF56od"}, {"PY2GHI", "20250611", "GG66pd"}, {"dl1abc", "20250612", "jo62"},
        {"EA8AAA", "20250302", "IL18"},   {"W1AW", "20250115", "FN3"},
    };
    QList<QsoRecord> log;
    for (const auto &r : rows)
        log << QsoRecord(r.call, "ISS", r.date, "12:00", "FM", r.grid, "2M", "145.990", "70CM", "437.800", "G0XYZ",
                         "IO91wm", QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc()));
    return log;
}

const screens::Registrar statisticsPicture({QStringLiteral("qso_statistics_picture"), QSize(600, 420), [] {
    auto *card = new QsoStatisticsCard(QsoStatisticsCard::Kind::exported);
    card->setStatistics(qso_statistics::compute(sampleLog(), 2025), QDate(2026, 3, 15), false);
    return static_cast<QWidget *>(card);
}});

const screens::Registrar entryStatistics({QStringLiteral("qso_entry_statistics"), QSize(560, 1000), [] {
    // The store is emptied first, so only the sample log is counted.
    runTask(QsoStorageManager::instance().clearAll());
    runTask(QsoStorageManager::instance().importQsos(sampleLog()));
    auto *page = new HomePage2();
    QElapsedTimer t;
    t.start();
    // Polls in 20 ms slices until the page reports statistics or 10 seconds pass. The page is
    // returned either way.
    while (!page->statistics().hasStatistics && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return static_cast<QWidget *>(page);
}});

} // namespace
