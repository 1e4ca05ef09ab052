/*
 * Covers three layers of pass sharing. First, the card view: which entry lines, chips and service
 * row a PassShareCard builds from its optional fields, that nothing is cut, and that the card
 * stays fixed-width and left-to-right. Second, pass_card_share::cardForPass, which fills a card
 * from a pass record and the catalogue. Third, the share flow: the card is placed off screen for a
 * 200 ms settle on a fake clock, written as a PNG to the temporary folder and handed to a
 * recording share sheet. After that the snack bar reports the result and the overlay is removed.
 * Only one share runs at a time.
 */
#include "widgets/pass_share_card.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globaldata.h"
#include "globallables.h"
#include "platform/folders.h"
#include "services/image_export_helper.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "widgets/app_snackbar.h"
#include "widgets/azimuth_compass.h"
#include "widgets/service_freq_row.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

namespace pass_share_card_test_detail {

// The children of a type; dynamic_cast because not every view class has its own meta-object.
template <typename T>
QList<T *> childrenOf(const QWidget *card)
{
    // Walks all descendants, not only direct children, since findChildren searches recursively.
    QList<T *> out;
    for (QWidget *w : card->findChildren<QWidget *>())
        if (auto *t = dynamic_cast<T *>(w))
            out.append(t);
    return out;
}

// label → value of every entry line of a built card.
QMap<QString, QString> entries(const QWidget *card)
{
    // A label that appears twice keeps the later value, because QMap::insert replaces.
    QMap<QString, QString> out;
    for (const PassShareKv *kv : childrenOf<PassShareKv>(card))
        out.insert(kv->label(), kv->value());
    return out;
}

QString chipText(const QWidget *card, const char *name)
{
    const auto *chip = card->findChild<QLabel *>(QString::fromLatin1(name));
    return chip ? chip->text() : QStringLiteral("<none>");
}

// A pass of AO-91 as the pass list holds it: AOS/LOS times and a short track.
PassRecord passRecord(const char *satellite)
{
    // The track entries are azimuth, elevation and seconds from AOS. The highest elevation is
    // 47.26 at 300 s, and LOS comes at 695 s.
    PassRecord pass = {
        {"start", "2026-01-01T10:15:30Z"},
        {"end", "2026-01-01T10:27:05Z"},
        {"pass", {{"az_el_time", {{183.44, 0.0, 0}, {250.0, 47.26, 300}, {331.06, 0.0, 695}}}}},
    };
    // A null name leaves the record without a satellite object, which makes cardForPass fall back
    // to its text field.
    if (satellite)
        pass["satellite"] = {{"name", satellite}};
    return pass;
}

} // namespace pass_share_card_test_detail

using namespace pass_share_card_test_detail;

// ---------------------------------------------------------------------------
// The card view

TEST(PassShareCardView, RadioLineOnlyWithAnyOfItsFieldsAndDashesForTheMissingOnes)
{
    struct Case {
        const char *what;
        PassShareCard card;
        std::optional<QStringList> line; // TX, RX, Mode, Tone; none = no such line
    };
    // With no radio field there is no radio line at all. With any one field, all four entries
    // appear and the missing ones show a dash.
    const Case cases[] = {
        {"nothing", PassShareCard{.passLabel = QStringLiteral("Pass #1")}, std::nullopt},
        {"only a mode", PassShareCard{.passLabel = QStringLiteral("Pass #1"), .mode = QStringLiteral("FM")},
         QStringList{QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("FM"), QStringLiteral("—")}},
        {"all four",
         PassShareCard{.uplinkText = QStringLiteral("435.250 MHz (70CM)"),
                       .downlinkText = QStringLiteral("145.960 MHz (2M)"),
                       .mode = QStringLiteral("FM"),
                       .tone = QStringLiteral("67.0")},
         QStringList{QStringLiteral("435.250 MHz (70CM)"), QStringLiteral("145.960 MHz (2M)"), QStringLiteral("FM"),
                     QStringLiteral("67.0")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> card(c.card.build());
        const auto e = entries(card.get());
        const QStringList labels{QStringLiteral("TX"), QStringLiteral("RX"), QStringLiteral("Mode"), QStringLiteral("Tone")};
        if (!c.line) {
            for (const QString &l : labels)
                EXPECT_FALSE(e.contains(l)) << l.toStdString();
        } else {
            for (int i = 0; i < labels.size(); ++i)
                EXPECT_EQ(e.value(labels[i], QStringLiteral("<none>")), c.line->at(i)) << labels[i].toStdString();
        }
        // The three fixed lines are always there.
        EXPECT_EQ(e.value(QStringLiteral("Max Elev")), QStringLiteral("N/A"));
        EXPECT_TRUE(e.contains(QStringLiteral("AOS UTC")));
        EXPECT_TRUE(e.contains(QStringLiteral("LOS Az")));
    }
}

// Every entry of a card shows its whole text, the frequencies with their
// bands included: a line too narrow for its four radio entries takes two.
TEST(PassShareCardView, NoEntryIsCut)
{
    const struct {
        const char *what;
        PassShareCard card;
        int radioLines;
    } cases[] = {
        {"frequencies with bands",
         PassShareCard{.passLabel = QStringLiteral("Pass #5"),
                       .satellite = QStringLiteral("ISS"),
                       .maxElevationText = QStringLiteral("72.0°"),
                       .aosTimeUtc = QStringLiteral("10:15:30"),
                       .aosAzimuthText = QStringLiteral("250.0° W"),
                       .losTimeUtc = QStringLiteral("10:27:05"),
                       .losAzimuthText = QStringLiteral("80.0° E"),
                       .dateText = QStringLiteral("01-01-2026 UTC"),
                       .durationText = QStringLiteral("11m 35s"),
                       .uplinkText = QStringLiteral("145.850 MHz (2M)"),
                       .downlinkText = QStringLiteral("436.795 MHz (70CM)"),
                       .mode = QStringLiteral("FM"),
                       .tone = QStringLiteral("67.0")},
         2},
        {"compact, with a match",
         PassShareCard{.passLabel = QStringLiteral("Match #2"),
                       .satellite = QStringLiteral("SO-50"),
                       .maxElevationText = QStringLiteral("45.0°"),
                       .matchStartText = QStringLiteral("18:05:30"),
                       .matchEndText = QStringLiteral("18:11:02"),
                       .homeGrid = QStringLiteral("HF25ab"),
                       .destinationGrid = QStringLiteral("JN58td"),
                       .destinationMaxElevationText = QStringLiteral("12.4°"),
                       .matchDurationText = QStringLiteral("5m 32s"),
                       .uplinkText = QStringLiteral("145.850 MHz (2M)"),
                       .downlinkText = QStringLiteral("436.795 MHz (70CM)"),
                       .compact = true},
         2},
        {"only a mode", PassShareCard{.passLabel = QStringLiteral("Pass #1"), .mode = QStringLiteral("FM")}, 1},
    };
    // Showing the card and processing events lays it out, so widths can be compared with size
    // hints.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> card(c.card.build());
        card->show();
        QCoreApplication::processEvents();
        for (const PassShareKv *kv : childrenOf<PassShareKv>(card.get()))
            EXPECT_GE(kv->width(), kv->sizeHint().width()) << kv->label().toStdString() << ": " << kv->value().toStdString();
        QWidget *tx = nullptr;
        QWidget *mode = nullptr;
        for (PassShareKv *kv : childrenOf<PassShareKv>(card.get())) {
            if (kv->label() == QStringLiteral("TX"))
                tx = kv;
            if (kv->label() == QStringLiteral("Mode"))
                mode = kv;
        }
        ASSERT_TRUE(tx && mode);
        // TX and Mode on the same row mean one radio line; different rows mean the four entries
        // wrapped onto two.
        EXPECT_EQ(tx->y() == mode->y() ? 1 : 2, c.radioLines);
    }
}

TEST(PassShareCardView, SatelliteChipAndServiceRowFollowTheSatellite)
{
    {
        std::unique_ptr<QWidget> card(PassShareCard{.passLabel = QStringLiteral("Pass #2"),
                                                    .qualityLabel = QStringLiteral("Good")}
                                          .build());
        // With no satellite there is neither a satellite chip nor a service row.
        EXPECT_EQ(chipText(card.get(), "satelliteChip"), QStringLiteral("<none>"));
        EXPECT_TRUE(childrenOf<ServiceFreqRow>(card.get()).isEmpty());
        EXPECT_EQ(chipText(card.get(), "passLabelChip"), QStringLiteral("Pass #2"));
        EXPECT_EQ(chipText(card.get(), "qualityChip"), QStringLiteral("Good"));
        // The UTC chip carries its fixed label even on an otherwise empty card.
        EXPECT_EQ(chipText(card.get(), "utcChip"), QStringLiteral("UTC Time"));
    }
    // ISS has service frequencies, AO-91 none: its row stays out of the layout.
    for (const auto &[sat, shown] : {std::pair{"ISS", true}, std::pair{"AO-91", false}}) {
        SCOPED_TRACE(sat);
        std::unique_ptr<QWidget> card(PassShareCard{.satellite = QString::fromLatin1(sat)}.build());
        EXPECT_EQ(chipText(card.get(), "satelliteChip"), QString::fromLatin1(sat));
        const auto rows = childrenOf<ServiceFreqRow>(card.get());
        // Each satellite yields exactly one row; only its visibility depends on the catalogue.
        ASSERT_EQ(rows.size(), 1);
        const ServiceFreqRow *row = rows.at(0);
        EXPECT_EQ(row->satellite(), QString::fromLatin1(sat));
        EXPECT_EQ(!row->isHidden(), shown);
    }
}

TEST(PassShareCardView, MatchLinesNeedBothTimesAndTheMatchEntryBothGrids)
{
    struct Case {
        const char *what;
        PassShareCard card;
        std::optional<QString> match;
        bool times;
        std::optional<QString> duration;
    };
    // The start and end lines need both times. The Match entry needs both grids non-empty. The
    // duration line appears only when its text is non-empty.
    const Case cases[] = {
        {"start without end", PassShareCard{.matchStartText = QStringLiteral("10:15:30")}, std::nullopt, false,
         std::nullopt},
        {"empty destination grid",
         PassShareCard{.matchStartText = QStringLiteral("10:15:30"),
                       .matchEndText = QStringLiteral("10:20:00"),
                       .homeGrid = QStringLiteral("HF25ab"),
                       .destinationGrid = QString(),
                       .matchDurationText = QStringLiteral("4m 30s")},
         std::nullopt, true, QStringLiteral("4m 30s")},
        {"destination without elevation, no duration",
         PassShareCard{.maxElevationText = QStringLiteral("45.0°"),
                       .matchStartText = QStringLiteral("10:15:30"),
                       .matchEndText = QStringLiteral("10:20:00"),
                       .homeGrid = QStringLiteral("HF25ab"),
                       .destinationGrid = QStringLiteral("JN58td"),
                       .destinationMaxElevationText = QString(),
                       .matchDurationText = QString(),
                       .compact = true},
         QStringLiteral("HF25ab (45.0°) ⇄ JN58td"), true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QWidget> card(c.card.build());
        const auto e = entries(card.get());
        EXPECT_EQ(e.contains(QStringLiteral("Match")), c.match.has_value());
        if (c.match)
            EXPECT_EQ(e.value(QStringLiteral("Match")), *c.match);
        EXPECT_EQ(e.contains(QStringLiteral("Match Start")), c.times);
        EXPECT_EQ(e.contains(QStringLiteral("Match End")), c.times);
        EXPECT_EQ(e.contains(QStringLiteral("Match Duration")), c.duration.has_value());
        if (c.duration)
            EXPECT_EQ(e.value(QStringLiteral("Match Duration")), *c.duration);
    }
}

TEST(PassShareCardView, GridWithElevation)
{
    const struct {
        std::optional<QString> el;
        const char *want;
    } cases[] = {
        {QStringLiteral("45.0°"), "HF25ab (45.0°)"},
        {QString(), "HF25ab"},
        {std::nullopt, "HF25ab"},
    };
    // An empty string and an absent value both give the bare grid.
    for (const auto &c : cases)
        EXPECT_EQ(PassShareCard::gridWithEl(QStringLiteral("HF25ab"), c.el), QString::fromUtf8(c.want));
}

TEST(PassShareCardView, FixedWidthLeftToRightAndWatermarkOnRequest)
{
    const QString saved = GlobalData::languageCode;
    // Arabic is set to show that the card ignores the application's right-to-left setting; the
    // saved code is restored afterwards.
    GlobalData::languageCode = QStringLiteral("ar");
    for (bool watermark : {true, false}) {
        SCOPED_TRACE(watermark);
        std::unique_ptr<QWidget> card(
            PassShareCard{.satellite = QStringLiteral("GALAPAGOS-UTE-SWSU (HC1PX) ").repeated(watermark ? 1 : 4),
                          .qualityLabel = QStringLiteral("Excellent"),
                          .showWatermark = watermark}
                .build());
        // The width stays at cardWidth whatever the content is.
        EXPECT_EQ(card->width(), PassShareCard::cardWidth);
        EXPECT_GT(card->height(), 100);
        EXPECT_EQ(card->layoutDirection(), Qt::LeftToRight);
        // Rendering lays out the children of a card that was never shown, as the capture does.
        QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
        // Rendering lays out the children before their positions are read.
        card->render(&image);
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("passShareWatermark")) != nullptr, watermark);
        // Every header chip stays inside the card: they wrap, and one longer than a row is cut.
        for (const char *name : {"passLabelChip", "satelliteChip", "qualityChip", "utcChip"}) {
            const auto *chip = card->findChild<QWidget *>(QString::fromLatin1(name));
            ASSERT_NE(chip, nullptr) << name;
            // Maps the chip's right edge into card coordinates; it may not pass the card's width.
            EXPECT_LE(chip->mapTo(card.get(), QPoint(chip->width(), 0)).x(), card->width()) << name;
        }
    }
    GlobalData::languageCode = saved;

    std::unique_ptr<QWidget> mark(PassShareCard::buildWatermark());
    const auto labels = mark->findChildren<QLabel *>();
    // The second label carries the generated-by text in italics and in the palette's label colour.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(1)->text(), QStringLiteral("Generated by Pelorin"));
    EXPECT_TRUE(labels.at(1)->font().italic());
    EXPECT_EQ(labels.at(1)->palette().color(QPalette::WindowText), PassShareCard::Pal::current().label);
    EXPECT_EQ(mark->layoutDirection(), Qt::LeftToRight);
}

TEST(PassShareCardView, PaletteFollowsDarkMode)
{
    const bool saved = GlobalData::darkModeEnabled;
    GlobalData::darkModeEnabled = true;
    // current() returns the very dark or light object, compared by address, depending on
    // darkModeEnabled.
    EXPECT_EQ(&PassShareCard::Pal::current(), &PassShareCard::Pal::dark());
    GlobalData::darkModeEnabled = false;
    EXPECT_EQ(&PassShareCard::Pal::current(), &PassShareCard::Pal::light());
    GlobalData::darkModeEnabled = saved;
    // The satellite chip colour is the same in both palettes.
    EXPECT_EQ(PassShareCard::Pal::dark().satelliteChip, PassShareCard::Pal::light().satelliteChip);
}

// ---------------------------------------------------------------------------
// Filling the card from a pass record

TEST(PassShareCardFill, FromARecordWithACatalogueRow)
{
    // The index is zero-based, so 2 gives "Pass #3". The text field is ignored because the record
    // names its satellite.
    const PassShareCard card = pass_card_share::cardForPass(passRecord("AO-91"), 2, QStringLiteral("ignored"));
    EXPECT_EQ(card.passLabel, QStringLiteral("Pass #3"));
    EXPECT_EQ(card.satellite, QStringLiteral("AO-91"));
    // 47.26 rounds to one decimal: 47.3°.
    EXPECT_EQ(card.maxElevationText, QStringLiteral("47.3°"));
    EXPECT_EQ(card.qualityLabel, QStringLiteral("Good"));
    EXPECT_EQ(card.qualityColor, QColor::fromRgba(0xFFBBDEFB));
    EXPECT_EQ(card.qualityTextColor, QColor::fromRgba(0xFF1976D2));
    // The compass azimuths come from the first and last track points.
    EXPECT_EQ(card.compass.aosAz, 183.44);
    EXPECT_EQ(card.compass.losAz, 331.06);
    EXPECT_EQ(card.compass.size, 56.0);
    EXPECT_EQ(card.aosTimeUtc, QStringLiteral("10:15:30"));
    EXPECT_EQ(card.losTimeUtc, QStringLiteral("10:27:05"));
    // 183.44 shows as 183.4° S, and 331.06 as 331.1° NW.
    EXPECT_EQ(card.aosAzimuthText, QStringLiteral("183.4° S"));
    EXPECT_EQ(card.losAzimuthText, QStringLiteral("331.1° NW"));
    EXPECT_EQ(card.dateText, QStringLiteral("01-01-2026 UTC"));
    // From 10:15:30 to 10:27:05 is 695 seconds, shown as 11m 35s.
    EXPECT_EQ(card.durationText, QStringLiteral("11m 35s"));
    EXPECT_EQ(card.uplinkText, QStringLiteral("435.250 MHz (70CM)"));
    EXPECT_EQ(card.downlinkText, QStringLiteral("145.960 MHz (2M)"));
    EXPECT_EQ(card.mode, QStringLiteral("FM"));
    // The catalogue row has no tone, so it shows N/A rather than being absent.
    EXPECT_EQ(card.tone, QStringLiteral("N/A"));
    // A single pass has no match, so every match field stays unset.
    for (const auto &f : {card.matchStartText, card.matchEndText, card.homeGrid, card.destinationGrid,
                          card.destinationMaxElevationText, card.matchDurationText})
        EXPECT_FALSE(f.has_value());
    EXPECT_TRUE(card.showWatermark);
    EXPECT_FALSE(card.compact);
}

TEST(PassShareCardFill, SatelliteFromTheFieldAndRowsThatAreMissing)
{
    struct Case {
        const char *what;
        PassRecord pass;
        QString field;
        QString satellite;
        bool row;
    };
    PassRecord bare = {{"start", "2026-01-01T10:15:30Z"}};
    // The field is used only when the record has no name, and then trimmed and upper-cased. The
    // radio fields exist only when the satellite has a catalogue row.
    const Case cases[] = {
        {"no name: field trimmed and upper-cased", passRecord(nullptr), QStringLiteral("  ao-91 "),
         QStringLiteral("AO-91"), true},
        {"name outside the catalogue", passRecord("XYZ-SAT"), QStringLiteral("AO-91"), QStringLiteral("XYZ-SAT"), false},
        {"nothing known", bare, QString(), QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PassShareCard card = pass_card_share::cardForPass(c.pass, 0, c.field);
        EXPECT_EQ(card.passLabel, QStringLiteral("Pass #1"));
        EXPECT_EQ(card.satellite, c.satellite);
        EXPECT_EQ(card.uplinkText.has_value(), c.row);
        EXPECT_EQ(card.downlinkText.has_value(), c.row);
        EXPECT_EQ(card.mode.has_value(), c.row);
        EXPECT_EQ(card.tone.has_value(), c.row);
    }
    // Without a track: no elevation, the grade Unknown and no azimuths.
    const PassShareCard card = pass_card_share::cardForPass(bare, 0, QString());
    EXPECT_FALSE(card.maxElevationText.has_value());
    EXPECT_EQ(card.qualityLabel, QStringLiteral("Unknown"));
    EXPECT_EQ(card.aosAzimuthText, QStringLiteral("N/A° N/A"));
    EXPECT_EQ(card.losTimeUtc, QStringLiteral("N/A"));
    EXPECT_EQ(card.durationText, QStringLiteral("N/A"));
}

TEST(PassShareCardFill, ShareOpenedThePanelOnlyForUnavailable)
{
    // Only an unavailable share sheet counts as having opened the panel.
    EXPECT_TRUE(pass_card_share::shareOpenedThePanel(ShareStatus::unavailable));
    EXPECT_FALSE(pass_card_share::shareOpenedThePanel(ShareStatus::success));
    EXPECT_FALSE(pass_card_share::shareOpenedThePanel(ShareStatus::dismissed));
}

// ---------------------------------------------------------------------------
// Sharing

class PassShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files go under a temporary root, so the picture's path is predictable and can be blocked
        // on purpose.
        folders::setRootForTests(root.path());
        window = std::make_unique<QWidget>();
        window->resize(400, 700);
        page = new QWidget(window.get());
        page->resize(400, 700);
        // The snack bar host sits on the window, above the page that serves as the share context.
        host = AppSnackBarHost::install(window.get());
        window->show();
        sheet = RecordingShareSheet::install();
    }
    void TearDown() override
    {
        window.reset();
        folders::setRootForTests(QString());
    }

    // Starts a share and lets the 200 ms settle time pass.
    void share(const PassShareCard &card, bool advance = true)
    {
        // The probe holds the running task, so finish can wait for it later.
        probes.push_back(std::make_unique<TaskProbe<bool>>(run(page, card)));
        if (advance)
            clock->advance(200);
    }
    // Wraps the void task in one returning bool so TaskProbe can wait on it.
    static QCoro::Task<bool> run(QPointer<QWidget> context, PassShareCard card)
    {
        QCoro::Task<> task = pass_card_share::sharePassCardImage(context, card, QStringLiteral("pelorin_pass"));
        co_await std::move(task);
        co_return true;
    }
    void finish()
    {
        for (auto &p : probes)
            ASSERT_TRUE(p->wait());
    }

    std::optional<AppSnackTone> barTone() const
    {
        return host && host->currentBar() ? host->currentBar()->tone() : std::nullopt;
    }
    QString barText() const { return host && host->currentBar() ? host->currentBar()->message() : QString(); }
    int overlays() const
    {
        // Counts overlay widgets by object name; a window that has been reset counts as zero.
        return window ? int(window->findChildren<QWidget *>(QString::fromLatin1(image_export_helper::overlayObjectName))
                                .size())
                      : 0;
    }
    // The file name is the prefix passed in run plus the fake clock's time to the second.
    QString expectedPath() const { return folders::temporaryDir() + QStringLiteral("/pelorin_pass_20260101_000000.png"); }

    QTemporaryDir root;
    ScopedFakeClock clock;
    ScopedShareDoubles doubles;
    std::shared_ptr<RecordingShareSheet> sheet;
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> page;
    QPointer<AppSnackBarHost> host;
    std::vector<std::unique_ptr<TaskProbe<bool>>> probes;
};

TEST_F(PassShareTest, WritesAnOffScreenPictureAndSharesIt)
{
    // Passing false holds the clock, so the overlay can be seen before the capture.
    share(pass_card_share::cardForPass(passRecord("AO-91"), 0, QString()), false);
    // While it waits, the card sits far off screen in the window.
    EXPECT_TRUE(pass_card_share::isShareRunning());
    ASSERT_EQ(overlays(), 1);
    EXPECT_EQ(window->findChild<QWidget *>(QString::fromLatin1(image_export_helper::overlayObjectName))->pos(),
              QPoint(-100000, -100000));
    clock->advance(200);
    finish();

    ASSERT_EQ(sheet->calls.size(), 1);
    const ShareRequest &r = sheet->calls.at(0).request;
    EXPECT_EQ(r.filePath(), expectedPath());
    EXPECT_TRUE(r.subject.isEmpty());
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_TRUE(r.origin.has_value());
    EXPECT_EQ(r.context.data(), page.data());
    QImage image;
    ASSERT_TRUE(image.loadFromData(sheet->calls.at(0).bytes, "PNG"));
    // The card is 1800 pixels wide.
    EXPECT_EQ(image.width(), 1800);
    // Rounded frame: the corner stays transparent, the middle is painted.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, 6)), 255);

    EXPECT_EQ(barTone(), AppSnackTone::success);
    EXPECT_EQ(barText(), globallables::tr(LabelKey::snackImageShared));
    EXPECT_FALSE(pass_card_share::isShareRunning());
    EXPECT_EQ(overlays(), 0);
    // The picture stays in the temporary folder.
    EXPECT_TRUE(QFile::exists(expectedPath()));
}

TEST_F(PassShareTest, MessageFollowsTheShareResult)
{
    struct Case {
        const char *what;
        ShareResult result;
        std::optional<AppSnackTone> tone;
        QString text;
    };
    // The expected text is the saved-to label with its {path} placeholder filled in.
    const QString savedTo = globallables::tr(LabelKey::snackSavedTo).replace(QStringLiteral("{path}"),
                                                                             QStringLiteral("/home/op/pic.png"));
    // A success whose text starts with the saved prefix reports where the file went. Dismissal
    // gives an info bar. Unavailable shows no bar at all.
    const Case cases[] = {
        {"saved instead", {ShareStatus::success, QStringLiteral("pelorin:saved:/home/op/pic.png")}, AppSnackTone::success,
         savedTo},
        {"dismissed", {ShareStatus::dismissed, QString()}, AppSnackTone::info,
         globallables::tr(LabelKey::snackShareCancelled)},
        {"unavailable", {ShareStatus::unavailable, QString()}, std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Hiding the bar and letting a second pass makes sure each case starts with no bar
        // showing.
        host->hideCurrent();
        clock->advance(1000);
        ASSERT_EQ(host->currentBar(), nullptr);
        sheet->result = c.result;
        share(PassShareCard{.passLabel = QStringLiteral("Pass #1")});
        finish();
        EXPECT_EQ(barTone(), c.tone);
        EXPECT_EQ(barText(), c.text);
        EXPECT_FALSE(pass_card_share::isShareRunning());
    }
}

TEST_F(PassShareTest, FailuresWarnWithTheSanitisedText)
{
    // The share sheet fails with a text that carries a web address and a key.
    sheet->answer = [](const ShareRequest &) -> ShareResult {
        throw std::runtime_error(
            "Failed host lookup: https://api.example.org/rest/v1/satellite/radiopasses/43017/&apiKey=SECRET123");
    };
    share(PassShareCard{.passLabel = QStringLiteral("Pass #1")});
    finish();
    EXPECT_EQ(barTone(), AppSnackTone::warn);
    const QString prefix = globallables::tr(LabelKey::lblError) + QStringLiteral(": ");
    EXPECT_TRUE(barText().startsWith(prefix + QStringLiteral("Failed host lookup"))) << barText().toStdString();
    // The bar keeps the readable cause but drops the key part of the URL.
    EXPECT_FALSE(barText().contains(QStringLiteral("SECRET123"))) << barText().toStdString();
    EXPECT_FALSE(pass_card_share::isShareRunning());
    EXPECT_EQ(overlays(), 0);
}

TEST_F(PassShareTest, AFileThatCannotBeWrittenWarnsAndSharesNothing)
{
    // A plain file where the temporary folder should be.
    QFile blocker(root.path() + QStringLiteral("/tmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    share(PassShareCard{.passLabel = QStringLiteral("Pass #1")});
    finish();
    // When the write fails, nothing reaches the share sheet and a warning is shown instead.
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_EQ(barTone(), AppSnackTone::warn);
    EXPECT_TRUE(barText().startsWith(globallables::tr(LabelKey::lblError) + QStringLiteral(": ")));
    EXPECT_FALSE(pass_card_share::isShareRunning());
}

TEST_F(PassShareTest, ASecondRequestWhileOneRunsIsIgnored)
{
    share(PassShareCard{.passLabel = QStringLiteral("Pass #1")}, false);
    // This second request starts while the first still waits out its settle time, so it is
    // dropped.
    share(PassShareCard{.passLabel = QStringLiteral("Pass #2")}, false);
    clock->advance(200);
    finish();
    EXPECT_EQ(sheet->calls.size(), 1);
    EXPECT_FALSE(pass_card_share::isShareRunning());
    // Once it has ended, the next one runs.
    share(PassShareCard{.passLabel = QStringLiteral("Pass #3")});
    finish();
    EXPECT_EQ(sheet->calls.size(), 2);
}

TEST_F(PassShareTest, SharesInTheSameSecondReplaceTheFile)
{
    share(PassShareCard{.passLabel = QStringLiteral("Pass #1")});
    finish();
    // A step of 300 ms stays inside the same second, so the file name repeats.
    clock->setNow(clock->nowMs() + 300); // still the same second
    share(PassShareCard{.passLabel = QStringLiteral("Pass #2"), .satellite = QStringLiteral("ISS")});
    finish();
    ASSERT_EQ(sheet->calls.size(), 2);
    EXPECT_EQ(sheet->calls.at(0).request.filePath(), sheet->calls.at(1).request.filePath());
    // Different cards give different bytes, and the file on disk holds the second one.
    EXPECT_NE(sheet->calls.at(0).bytes, sheet->calls.at(1).bytes);
    QFile file(sheet->calls.at(1).request.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), sheet->calls.at(1).bytes);
}

TEST_F(PassShareTest, ContextClosedDuringTheShareEndsSilently)
{
    struct Case {
        const char *what;
        bool duringShareSheet; // else during the settle time
    };
    for (const Case c : {Case{"during the settle time", false}, Case{"while the share sheet is open", true}}) {
        SCOPED_TRACE(c.what);
        // Each case gets a new page, since the previous case deleted its own.
        page = new QWidget(window.get());
        // The answer captures c by value, so each case keeps its own flag.
        sheet->answer = [this, c](const ShareRequest &) {
            if (c.duringShareSheet)
                delete page.data();
            return ShareResult{ShareStatus::success, QString()};
        };
        share(PassShareCard{.passLabel = QStringLiteral("Pass #1")}, false);
        if (!c.duringShareSheet)
            delete page.data();
        clock->advance(200);
        finish();
        // Closing during the settle time cancels before the share sheet is called; closing inside
        // the sheet still leaves one recorded call.
        EXPECT_EQ(sheet->calls.size(), c.duringShareSheet ? 1 : 0);
        // Either way no bar is shown, the share is no longer running and the overlay is gone.
        EXPECT_EQ(host->currentBar(), nullptr);
        EXPECT_FALSE(pass_card_share::isShareRunning());
        EXPECT_EQ(overlays(), 0);
    }
}

TEST_F(PassShareTest, SharePassBuildsTheCardOfTheRecord)
{
    probes.push_back(std::make_unique<TaskProbe<bool>>([](QPointer<QWidget> ctx) -> QCoro::Task<bool> {
        // The record has no name, so the " ao-91" field is used after trimming and upper-casing.
        QCoro::Task<> task = pass_card_share::sharePass(ctx, passRecord(nullptr), 0, QStringLiteral(" ao-91"));
        co_await std::move(task);
        co_return true;
    }(page)));
    clock->advance(200);
    finish();
    ASSERT_EQ(sheet->calls.size(), 1);
    // sharePass writes under the same prefix and time, so it produces the same path.
    EXPECT_EQ(sheet->calls.at(0).request.filePath(), expectedPath());
    QImage image;
    ASSERT_TRUE(image.loadFromData(sheet->calls.at(0).bytes, "PNG"));
    EXPECT_EQ(image.width(), 1800);
}

} // namespace
