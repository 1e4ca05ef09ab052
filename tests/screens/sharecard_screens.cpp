/*
 * Registers share-card screens: two cards built by cardForPass from sample pass records, and one
 * compact satellite-match card filled in field by field. Each card sits on a host widget painted
 * in the card background colour, with 20-pixel margins, and the host is mirrored for right-to-left
 * languages.
 */
#include "screens.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/theme_colors.h"
#include "widgets/pass_share_card.h"

#include <QVBoxLayout>

namespace {

namespace sharecard_screens_detail {

PassRecord pass(const char *satellite, double aosAz, double maxEl, double losAz)
{
    // Builds a record with a name, fixed start and end times, and three az_el_time points. The
    // first is at zero elevation, the middle reaches maxEl at time 300, and the last returns to
    // zero at 695. The middle azimuth is the plain mean, so 183.4 and 331.1 give 257.25, and 250
    // and 80 give 165.
    return PassRecord{
        {"satellite", {{"name", satellite}}},
        {"start", "2026-01-01T10:15:30Z"},
        {"end", "2026-01-01T10:27:05Z"},
        {"pass", {{"az_el_time", {{aosAz, 0.0, 0}, {(aosAz + losAz) / 2, maxEl, 300}, {losAz, 0.0, 695}}}}},
    };
}

// The card as the page shows it before capture, on the page background, so
// its transparent corners show.
QWidget *host(QWidget *card)
{
    auto *w = new QWidget();
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ThemeColors::cardBackgroundColor());
    w->setPalette(pal);
    // The host is mirrored only here; the runner does not set the direction, so the Arabic variant
    // relies on this.
    if (globallables::isRtlLang(GlobalData::languageCode))
        w->setLayoutDirection(Qt::RightToLeft);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(20, 20, 20, 20);
    // Top-left alignment keeps the card at its own size, and the stretch below takes up the
    // remaining height.
    col->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    col->addStretch(1);
    return w;
}

const screens::Registrar ao91({QStringLiteral("sharecard_pass_ao91"), QSize(640, 360), [] {
    return host(pass_card_share::cardForPass(pass("AO-91", 183.4, 47.3, 331.1), 0, QString()).build());
}});

const screens::Registrar iss({QStringLiteral("sharecard_pass_iss_services"), QSize(640, 380), [] {
    return host(pass_card_share::cardForPass(pass("ISS", 250.0, 72.0, 80.0), 4, QString()).build());
}});

const screens::Registrar satMatch({QStringLiteral("sharecard_satmatch_compact"), QSize(640, 380), [] {
    // Designated initialisers set each field directly, and compact is set to true; this card does
    // not go through cardForPass.
    const PassShareCard card{
        .passLabel = QStringLiteral("Match #2"),
        .satellite = QStringLiteral("SO-50"),
        .maxElevationText = QStringLiteral("45.0°"),
        .qualityLabel = QStringLiteral("Good"),
        .qualityColor = QColor::fromRgba(0xFFBBDEFB),
        .qualityTextColor = QColor::fromRgba(0xFF1976D2),
        .compass = PassShareCompass{120.0, 20.0, 56.0},
        .aosTimeUtc = QStringLiteral("18:02:11"),
        .aosAzimuthText = QStringLiteral("120.0° SE"),
        .losTimeUtc = QStringLiteral("18:14:40"),
        .losAzimuthText = QStringLiteral("20.0° N"),
        .dateText = QStringLiteral("03-01-2026 UTC"),
        .durationText = QStringLiteral("12m 29s"),
        .matchStartText = QStringLiteral("18:05:30"),
        .matchEndText = QStringLiteral("18:11:02"),
        .homeGrid = QStringLiteral("HF25ab"),
        .destinationGrid = QStringLiteral("JN58td"),
        .destinationMaxElevationText = QStringLiteral("12.4°"),
        .matchDurationText = QStringLiteral("5m 32s"),
        .uplinkText = QStringLiteral("145.850 MHz (2M)"),
        .downlinkText = QStringLiteral("436.795 MHz (70CM)"),
        .mode = QStringLiteral("FM"),
        .tone = QStringLiteral("67.0"),
        .showWatermark = true,
        .compact = true,
    };
    return host(card.build());
}});

} // namespace sharecard_screens_detail

} // namespace
