/*
 * Renders the home page as the user sees it and measures pixels. The fixture seeds an in-memory
 * preference store with a home grid and one enabled satellite. It points the pass services at a
 * local loopback URL before each test opens a fresh page. The first test checks that an invalid
 * grid's refusal message keeps enough contrast on the page gradient in both themes. The second
 * checks that, in Arabic, each English caption ends near the right edge of its field.
 */
#include "widgets/pass_result_stack.h"

#include "endpoints.h"
#include "globaldata.h"
#include "homepage.h"
#include "platform/preference_store.h"
#include "support/loopback_endpoints.h"
#include "support/fake_clock.h"
#include "support/ink.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/background.h"
#include "widgets/pass_window_fields.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The pass page as the operator meets it: on its gradient, with a home grid
// and a satellite switched on.
class PassPageReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first keeps a language or theme set by an earlier test from leaking in.
        GlobalData::resetToDefaults();
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        // runTask waits for each write, so the store holds both values before it is installed.
        runTask(prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("JO62qm")));
        runTask(prefs->setBool(QStringLiteral("sat_ISS"), true));
        // The stores are installed only after seeding, so the page reads the seeded grid and
        // satellite.
        stores.emplace(prefs, std::make_shared<MemorySecureStore>());
        pointPassServicesAt(QStringLiteral("http://127.0.0.1:9"));
    }
    void TearDown() override
    {
        // The page is destroyed before the stores it was built against are dropped.
        host.reset();
        Endpoints::reset();
        stores.reset();
        GlobalData::resetToDefaults();
    }
    HomePage *open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new HomePage(host.get());
        layout->addWidget(page);
        host->resize(600, 800);
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->show();
        // Saved settings are awaited, then processEvents lets the fields and layout update before
        // any rendering.
        runTask(page->loadSavedSettings());
        QCoreApplication::processEvents();
        return page;
    }

    ScopedFakeClock clock;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    HomePage *page = nullptr;
};

// A refused grid says so in red that reads on the page's own gradient.
TEST_F(PassPageReadingTest, TheRefusalReadsOnTheGradientInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        GlobalData::darkModeEnabled = dark;
        // Each pass calls open again; the reassignment of host destroys the previous page.
        open();
        // Selecting all first makes the typed text replace the saved grid instead of being
        // appended to it.
        ui_input::inLoop([this] { page->gridField()->selectAll(); });
        ui_input::type(page->gridField(), QStringLiteral("ZZ99zz"));
        ui_input::click(page->requestButton());
        ASSERT_TRUE(ui_input::spinUntil([&] { return page->resultMessage()->isVisible(); }));
        ASSERT_TRUE(page->resultMessage()->text().startsWith(QStringLiteral("Invalid location format")));
        const QImage shot = ink::renderSharp(host.get());
        // The widget rect is scaled by 3 to address the same area in the sharp render.
        const QRect message = ink::scaled(ink::rectIn(host.get(), page->resultMessage()), 3);
        // Requires a contrast ratio of at least 3.0 between the message's text and its background.
        EXPECT_GE(ink::textContrast(shot, message), 3.0);
    }
}

// In Arabic the English captions start at the right, where their fields start.
TEST_F(PassPageReadingTest, ArabicCaptionsStandOverTheRightEdgeOfTheirFields)
{
    GlobalData::languageCode = QStringLiteral("ar");
    open();
    ASSERT_EQ(page->layoutDirection(), Qt::RightToLeft);
    auto *window = page->findChild<PassWindowFields *>();
    ASSERT_NE(window, nullptr);
    // Captions and fields come back in matching order. The grid caption and grid field are
    // prepended together so that index i keeps pairing a caption with its own field.
    QList<QLabel *> captions = window->labels();
    QList<QLineEdit *> fields = window->fields();
    for (QLabel *l : page->findChildren<QLabel *>())
        if (l->text() == QLatin1String("Grid Location"))
            captions.prepend(l);
    fields.prepend(page->gridField());
    const QImage shot = ink::render(host.get());
    ASSERT_EQ(captions.size(), fields.size());
    for (qsizetype i = 0; i < captions.size(); ++i) {
        ASSERT_NE(captions[i], nullptr);
        SCOPED_TRACE(captions[i]->text().toStdString());
        // Finds where ink lies inside the caption's rect; an empty result means the caption drew
        // nothing.
        const auto text = ink::span(shot, ink::rectIn(host.get(), captions[i]));
        ASSERT_TRUE(text);
        // The inked span's second value must fall within 12 pixels of the field's right edge.
        EXPECT_LT(std::abs(text->second - ink::rectIn(host.get(), fields[i]).right()), 12);
    }
}

} // namespace
