/*
 * Builds preview screens of the pass timeline page from made-up passes. Each screen is a
 * screens::Registrar holding a name, a window size and a lambda that creates the widget. Pass
 * times are minute offsets from one fixed start, turned into N2YO-style JSON and read back through
 * N2YOService::transformN2YOPass, so they go through the same reading as fetched passes. Three
 * screens show the live page: a day, three days and an empty list. Two show the PNG the chart
 * exports, decoded into a label.
 */
#include "screens.h"

#include "n2yo_service.h"
#include "pass_timeline_page.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

namespace timeline_screens_detail {

// Local-time anchor for every pass offset and every window start below; all pass minutes count
// from here.
const QDateTime start(QDate(2026, 3, 5), QTime(14, 37));

PassRecord pass(const QString &satellite, int startMinutes, int lengthMinutes, double maxEl)
{
    const qint64 aos = start.toSecsSinceEpoch() + qint64(startMinutes) * 60;
    const qint64 los = aos + qint64(lengthMinutes) * 60;
    // maxUTC is the midpoint of the pass: startMinutes 40 and lengthMinutes 10 give aos = start +
    // 2400 s, los = aos + 600 s and maxUTC = aos + 300 s.
    nlohmann::ordered_json item = {{"startUTC", aos}, {"endUTC", los}, {"maxUTC", (aos + los) / 2},
                                   {"startAz", 20.0}, {"maxAz", 110.0}, {"endAz", 200.0}, {"maxEl", maxEl}};
    return *N2YOService::transformN2YOPass(item, satellite);
}

// Fourteen passes inside 24 hours: ISS at minutes 40, 135 and so on up to 515; SO-50 from 690 to
// 1130; AO-91 at 20, 420 and 820. AO-91 and ISS therefore both begin at minute 420 and overlap.
QList<PassRecord> dayOfThree()
{
    QList<PassRecord> passes;
    const double els[] = {12.4, 47.3, 72.0, 23.8, 35.1, 8.2};
    for (int i = 0; i < 6; ++i)
        passes << pass(QStringLiteral("ISS"), 40 + i * 95, 10, els[i]);
    for (int i = 0; i < 5; ++i)
        passes << pass(QStringLiteral("SO-50"), 90 + i * 110 + 600, 13, els[(i + 2) % 6]);
    for (int i = 0; i < 3; ++i)
        passes << pass(QStringLiteral("AO-91"), 20 + i * 400, 14, els[(i + 4) % 6]);
    return passes;
}

// Satellite s gets 24 − s passes, 290 in all, starting at minute (n·173 + s·37) mod 4320, which
// keeps every start inside the 72 hours. Lengths run from 8 to 16 minutes and peaks from 0 to 84
// degrees. For s = 1 and n = 2 the pass starts at minute 383, lasts 11 minutes and peaks at 33
// degrees.
QList<PassRecord> threeDaysOfTwenty()
{
    const char *names[] = {"ISS",   "SO-50", "AO-91", "AO-27", "RS-44", "IO-117", "PO-101", "FO-29", "XW-2A", "CAS-4A",
                           "AO-7",  "LilacSat-2", "JO-97", "TEVEL-1", "HADES-D", "AO-73", "EO-88", "UVSQ-SAT", "QO-100", "SO-121"};
    QList<PassRecord> passes;
    for (int s = 0; s < 20; ++s)
        for (int n = 0; n < 24 - s; ++n)
            passes << pass(QString::fromLatin1(names[s]), (n * 173 + s * 37) % (72 * 60), 8 + (n + s) % 9,
                           double((n * 13 + s * 7) % 85));
    return passes;
}

QWidget *pictureOf(QList<PassRecord> passes, int hours)
{
    // The page lives only inside this function and only the label is returned. If capture gives no
    // bytes, the label stays blank at its default size.
    PassTimelinePage page(std::move(passes), QStringLiteral("JO65ha"), start, start.addSecs(qint64(hours) * 3600));
    const QSizeF size(page.chartView()->size());
    const auto bytes = pass_timeline_page::captureChartToPng(
        page.chartView(), pass_timeline_page::timelineExportPixelRatio(size));
    auto *label = new QLabel();
    if (bytes) {
        QImage image = QImage::fromData(*bytes, "PNG");
        label->setPixmap(QPixmap::fromImage(image));
        label->setFixedSize(image.size());
    }
    return label;
}

const screens::Registrar day({QStringLiteral("pass_timeline_day"), QSize(1100, 700), [] {
    return static_cast<QWidget *>(new PassTimelinePage(dayOfThree(), QStringLiteral("JO65ha"), start,
                                                       start.addSecs(24 * 3600)));
}});

const screens::Registrar threeDays({QStringLiteral("pass_timeline_three_days"), QSize(1100, 1000), [] {
    // The location is given as coordinates here, not as a grid square.
    return static_cast<QWidget *>(new PassTimelinePage(threeDaysOfTwenty(), QStringLiteral("55.75, 12.50"), start,
                                                       start.addSecs(72 * 3600)));
}});

const screens::Registrar empty({QStringLiteral("pass_timeline_empty"), QSize(900, 500), [] {
    return static_cast<QWidget *>(new PassTimelinePage({}, QStringLiteral("JO65ha"), start, start.addSecs(6 * 3600)));
}});

const screens::Registrar dayPicture({QStringLiteral("pass_timeline_picture_day"), QSize(4096, 117), [] {
    return pictureOf(dayOfThree(), 24);
}});

const screens::Registrar threeDaysPicture({QStringLiteral("pass_timeline_picture_three_days"), QSize(4096, 167), [] {
    return pictureOf(threeDaysOfTwenty(), 72);
}});

} // namespace timeline_screens_detail

} // namespace
