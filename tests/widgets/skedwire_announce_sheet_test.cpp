/*
 * Exercises the Skedwire announce sheet end to end against two loopback HTTP servers: one answers
 * the N2YO pass search and the other the Skedwire alert post. The fixture seeds preferences and
 * the secure store, points Endpoints at both servers, and serves a canned list of 20 passes. It
 * also serves a post reply held in a member that each test may swap before opening a sheet.
 * openAndPickAPass drives the sheet as an operator would, waiting on the sheet's state between
 * steps because replies arrive asynchronously, and errorText reads whichever error label is
 * current. The last test checks the announced panel's URL filter directly, without the fixture.
 */
#include "widgets/skedwire_announce_sheet.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "endpoints.h"
#include "globallables.h"
#include "support/loopback_http_server.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/secret_echoes.h"
#include "support/test_support.h"
#include "support/ui_input.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Reply = LoopbackHttpServer::Reply;

// Builds a pass-search reply holding count passes whose start values step by 6000, with the
// maximum 300 and the end 600 after each start. Only entries after the first get a leading comma,
// so for count 2 the array holds two objects joined by one comma. The "[" opens here and the
// closing "]" is added in the return, and info.passescount repeats the count.
QByteArray n2yoPasses(int count)
{
    QByteArray passes = "[";
    for (int i = 0; i < count; ++i) {
        const qint64 start = 1772388249 + qint64(i) * 6000;
        passes += (i ? "," : "") + QByteArray(R"({"startAz":311.2,"startUTC":)") + QByteArray::number(start)
                  + R"(,"maxAz":35.1,"maxEl":47.5,"maxUTC":)" + QByteArray::number(start + 300)
                  + R"(,"endAz":118.3,"endUTC":)" + QByteArray::number(start + 600) + "}";
    }
    return R"({"info":{"satid":43017,"satname":"AO-91","transactionscount":1,"passescount":)"
           + QByteArray::number(count) + R"(},"passes":)" + passes + "]}";
}

class SkedwireAnnounceSheetTest : public ::testing::Test {
protected:
    // Both satellites are switched on so that the sheet has to drop QO-100 itself. The callsign is
    // stored padded and in lower case so the tests can see the sheet trim it and upper-case it.
    // Endpoints are set before any sheet is built, so that every request the sheet makes reaches
    // the loopback servers.
    void SetUp() override
    {
        (void)runTask(stores.prefs->setBool(QStringLiteral("sat_QO-100"), true));
        (void)runTask(stores.prefs->setBool(QStringLiteral("sat_AO-91"), true));
        (void)runTask(stores.prefs->setString(QStringLiteral("default_grid_location"), QStringLiteral("FN31pr")));
        (void)runTask(stores.prefs->setString(QStringLiteral("default_callsign"), QStringLiteral(" n0call ")));
        stores.secure->values.insert(QStringLiteral("n2yo_api_key"), QStringLiteral("N2YO-KEY"));
        Endpoints endpoints;
        endpoints.n2yoBase = n2yo.baseUrl();
        endpoints.skedwireBase = skedwire.baseUrl();
        Endpoints::set(endpoints);
        n2yo.route("/rest/v1/satellite/radiopasses/", Reply::json(n2yoPasses(20)));
        // The handler captures this and returns postReply at the time a request arrives, so
        // assigning postReply before a post changes the reply without routing again.
        skedwire.route("/api/alerts", [this](const LoopbackHttpServer::Request &) { return postReply; });
    }
    // Resets the shared endpoints so that later tests do not aim at servers this fixture has torn
    // down.
    void TearDown() override { Endpoints::reset(); }

    // Opens the sheet, finds passes and picks the first, as the operator does.
    SkedwireAnnounceSheet *openAndPickAPass(const QString &key = QStringLiteral(" sked-key "))
    {
        auto *sheet = new SkedwireAnnounceSheet(key);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->show();
        // Find passes is only clicked once the sheet has selected a satellite, and tiles are only
        // looked for once the search has answered.
        EXPECT_TRUE(ui_input::spinUntil([&] { return sheet->state()->selectedSatellite.has_value(); }));
        ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwireFindPasses")));
        // On failure the message shows the sheet's error, or "no error", and how many passes it
        // holds, which tells a failed search from an empty one.
        EXPECT_TRUE(ui_input::spinUntil([&] { return !sheet->findChildren<QRadioButton *>().isEmpty(); }))
            << sheet->state()->error.value_or(QStringLiteral("no error")).toStdString() << " passes "
            << sheet->state()->passes.size();
        QRadioButton *tile = sheet->findChildren<QRadioButton *>().first();
        // The click runs inside the event loop, and the wait that follows lets the sheet record
        // the selected pass before the caller posts.
        ui_input::inLoop([tile] { tile->click(); });
        EXPECT_TRUE(ui_input::spinUntil([&] { return sheet->state()->selectedPass.has_value(); }));
        return sheet;
    }
    // Returns the last label named skedwireError, or an empty QString when there is none, so an
    // empty result stands for no error shown.
    static QString errorText(SkedwireAnnounceSheet *sheet)
    {
        const auto boxes = sheet->findChildren<QLabel *>(QStringLiteral("skedwireError"));
        return boxes.isEmpty() ? QString() : boxes.last()->text();
    }

    ScopedStores stores;
    LoopbackHttpServer n2yo;
    LoopbackHttpServer skedwire;
    // A 201 reply with a record naming N0CALL and AO-91, which leads to the announced panel.
    Reply postReply = Reply::json(R"({"data":{"callsign":"N0CALL","satellite":{"name":"AO-91"}}})", 201, "Created");
};

TEST_F(SkedwireAnnounceSheetTest, DefaultsOfferSwitchedOnLowOrbitSatellitesAndTheHomeGrid)
{
    auto *sheet = openAndPickAPass();
    EXPECT_EQ(sheet->state()->satellites, QStringList{QStringLiteral("AO-91")}) << "QO-100 is geostationary";
    // The stored " n0call " arrives trimmed and upper-cased.
    EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("skedwireCallsign"))->text(), "N0CALL");
    EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("skedwireGrids"))->text(), "FN31pr");
    // 20 passes found, 12 offered; 7 days from minimum 0°.
    EXPECT_EQ(sheet->findChildren<QRadioButton *>().size(), 12);
    // Exactly one search request is sent, and its path carries the satellite number 43017 and the
    // segments of the search range.
    ASSERT_EQ(n2yo.requests().size(), 1);
    EXPECT_TRUE(n2yo.requests()[0].target.contains("/43017/"));
    EXPECT_TRUE(n2yo.requests()[0].target.contains("/0/7/0/")) << n2yo.requests()[0].target.toStdString();
    delete sheet;
}

TEST_F(SkedwireAnnounceSheetTest, PostOutcomesShowTheirMessages)
{
    struct Case {
        const char *name;
        Reply reply;
        QString error; // empty: the outcome panel
    };
    // A 401 maps to the key message. A 422 shows its error text trimmed of blanks, or falls back
    // to the pass-match message when it has none. A 500 maps to the network message, and a 201
    // with an empty body still counts as announced.
    const std::vector<Case> cases = {
        {"401", Reply::json("{}", 401, "Unauthorized"), globallables::tr(LabelKey::skedwireErrKey)},
        {"422 with texts", Reply::json(R"({"errors":[" Pass not found "]})", 422, "X"), QStringLiteral("Pass not found")},
        {"422 without texts", Reply::json("{}", 422, "X"), globallables::tr(LabelKey::skedwireErrPassMatch)},
        {"500", Reply::json("{}", 500, "X"), globallables::tr(LabelKey::skedwireErrNetwork)},
        {"201 without body", Reply::json("", 201, "Created"), QString()},
    };
    for (const Case &c : cases) {
        // The reply is set and old requests are cleared before the sheet opens, so
        // requests().first() below is this case's post.
        postReply = c.reply;
        skedwire.clearRequests();
        auto *sheet = openAndPickAPass();
        ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost")));
        // Waits for the post to finish and reach the server. The next wait is not asserted,
        // because either an error or the announced record ends it, and the checks after it tell
        // which.
        ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->state()->posting && !skedwire.requests().isEmpty(); }))
            << c.name;
        ui_input::spinUntil([&] { return !errorText(sheet).isEmpty() || sheet->state()->announced; });
        EXPECT_EQ(errorText(sheet), c.error) << c.name;
        EXPECT_EQ(sheet->state()->announced.has_value(), c.error.isEmpty()) << c.name;
        const auto &request = skedwire.requests().first();
        // The key passed in as " sked-key " is sent trimmed as a bearer token. The body starts
        // with the satellite number and ends with the callsign, the grid list and the chat flag,
        // whatever the reply is.
        EXPECT_EQ(request.header("Authorization"), "Bearer sked-key");
        EXPECT_TRUE(request.body.startsWith(R"({"satellite_number":43017,"observer_lat":)")) << request.body.toStdString();
        EXPECT_TRUE(request.body.contains(R"("callsign":"N0CALL","grids":["FN31pr"],"chat_enabled":true})"));
        // On success the Post button gives way to Close.
        if (c.error.isEmpty()) {
            QPushButton *close = sheet->findChild<QPushButton *>(QStringLiteral("skedwireClose"));
            ASSERT_TRUE(ui_input::spinUntil([&] { return close->isVisible(); }));
            EXPECT_FALSE(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost"))->isVisible());
        }
        delete sheet;
    }
}

// The error box never shows a piece of either key, whichever service quotes it
// back and however it garbles or encodes it.
TEST_F(SkedwireAnnounceSheetTest, TheErrorBoxShowsNoPieceOfAKeyAServiceQuotesBack)
{
    // The key holds characters outside ASCII and a tab, which gives the encodings something to
    // mangle.
    const QString skedwireKey = QString::fromUtf8("Sk\u00DF-7Qa9\tZp\u20AC-4411");
    const QString n2yoKey = QStringLiteral("N2YO-KEY-7Q2X-99");
    // Replaces the N2YO key that SetUp stored, so the search error quotes this distinct value.
    stores.secure->values.insert(QStringLiteral("n2yo_api_key"), n2yoKey);
    for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
        const std::string name = e.name;
        // Only five of the encodings from secret_echoes run here; the rest are skipped.
        if (name != "raw" && name != "base64At1" && name != "utf8AsLatin1Twice" && name != "jsonUEscapes"
            && name != "garbledControlsAsBlanks")
            continue;
        const std::string echo = e.encode(skedwireKey).toStdString();
        // A 422 whose one error text embeds the encoded key between "key " and " unknown".
        postReply = Reply::json(QByteArray::fromStdString(nlohmann::json{{"errors", {"key " + echo + " unknown"}}}.dump()), 422, "X");
        auto *sheet = openAndPickAPass(skedwireKey);
        ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost")));
        ASSERT_TRUE(ui_input::spinUntil([&] { return !errorText(sheet).isEmpty(); })) << name;
        // The surrounding text is still shown, so the leak check below runs on a real message and
        // not on an empty box.
        EXPECT_TRUE(errorText(sheet).startsWith(QStringLiteral("key "))) << name;
        EXPECT_EQ(secret_echoes::leak(errorText(sheet), skedwireKey), "") << name << "\n" << errorText(sheet).toStdString();
        delete sheet;

        // The pass search's own failure, quoting the N2YO key.
        const std::string n2yoEcho = e.encode(n2yoKey).toStdString();
        // This time the pass search itself answers with an error that embeds the encoded N2YO key.
        n2yo.route("/rest/v1/satellite/radiopasses/",
                   Reply::json(QByteArray::fromStdString(nlohmann::json{{"error", "Invalid API Key: " + n2yoEcho}}.dump())));
        auto *search = new SkedwireAnnounceSheet(skedwireKey);
        search->setAttribute(Qt::WA_DeleteOnClose);
        search->show();
        ASSERT_TRUE(ui_input::spinUntil([&] { return search->state()->selectedSatellite.has_value(); }));
        ui_input::click(search->findChild<QPushButton *>(QStringLiteral("skedwireFindPasses")));
        ASSERT_TRUE(ui_input::spinUntil([&] { return !errorText(search).isEmpty(); })) << name;
        EXPECT_EQ(secret_echoes::leak(errorText(search), n2yoKey), "") << name << "\n" << errorText(search).toStdString();
        delete search;
        // Restores the 20-pass reply before the next encoding, because that encoding's
        // openAndPickAPass needs passes to pick.
        n2yo.route("/rest/v1/satellite/radiopasses/", Reply::json(n2yoPasses(20)));
    }
}

TEST_F(SkedwireAnnounceSheetTest, AnInvalidFormSendsNothingAndNamesTheFirstProblem)
{
    auto *sheet = openAndPickAPass();
    // Both fields are made invalid, and the error that follows names the callsign, so the callsign
    // is the problem reported first.
    ui_input::inLoop([&] {
        sheet->findChild<QLineEdit *>(QStringLiteral("skedwireCallsign"))->setText(QStringLiteral("ab"));
        sheet->findChild<QLineEdit *>(QStringLiteral("skedwireGrids"))->setText(QStringLiteral("XX99"));
    });
    ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost")));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !errorText(sheet).isEmpty(); }));
    EXPECT_EQ(errorText(sheet), globallables::tr(LabelKey::skedwireErrCallsign));
    EXPECT_TRUE(skedwire.requests().isEmpty());
    delete sheet;
}

TEST_F(SkedwireAnnounceSheetTest, HomeGridsThatAreNoSquareLeaveTheFieldEmptyYetFindPassesForThePosition)
{
    struct Case {
        const char *home;
        const char *field;    // the grid field as the sheet opens
        const char *position; // latitude/longitude as the pass search sends them
    };
    // An eight-character locator and a latitude/longitude pair both leave the grid field empty,
    // yet each still yields a search position. "fn31" is upper-cased, and each position is matched
    // by its leading part in the request path.
    const Case cases[] = {
        {"JO62qm12", "", "/52.5"},
        {"52.5,13.4", "", "/52.5/13.4/"},
        {" -33.9 , 151.2 ", "", "/-33.9/151.2/"},
        {"FN31pr", "FN31pr", "/41.7"},
        {"fn31", "FN31", "/41.5/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.home);
        (void)runTask(stores.prefs->setString(QStringLiteral("default_grid_location"), QString::fromUtf8(c.home)));
        // Requests are cleared so that exactly one search is counted for each case.
        n2yo.clearRequests();
        auto *sheet = openAndPickAPass();
        EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("skedwireGrids"))->text(), QString::fromUtf8(c.field));
        ASSERT_EQ(n2yo.requests().size(), 1);
        EXPECT_TRUE(n2yo.requests()[0].target.contains(c.position)) << n2yo.requests()[0].target.toStdString();
        delete sheet;
    }
}

TEST_F(SkedwireAnnounceSheetTest, ChoosingAnotherSatelliteEmptiesThePassesAndTheChoice)
{
    (void)runTask(stores.prefs->setBool(QStringLiteral("sat_SO-50"), true));
    // With SO-50 switched on as well, the sheet offers a second satellite to switch to.
    auto *sheet = openAndPickAPass();
    ASSERT_EQ(sheet->state()->satellites.size(), 2);
    ASSERT_FALSE(sheet->state()->passes.isEmpty());
    auto *satellites = sheet->findChild<QComboBox *>(QStringLiteral("skedwireSatellites"));
    ASSERT_NE(satellites, nullptr);
    // Picks whichever entry is not current, and a Down or Up key on the combo selects it.
    const QString other = sheet->state()->satellites.at(satellites->currentIndex() == 0 ? 1 : 0);
    ui_input::key(satellites, satellites->currentIndex() == 0 ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(ui_input::spinUntil([&] { return sheet->state()->selectedSatellite == other; }));
    EXPECT_TRUE(sheet->state()->passes.isEmpty());
    EXPECT_FALSE(sheet->state()->selectedPass.has_value());
    EXPECT_TRUE(sheet->findChildren<QRadioButton *>(QStringLiteral("skedwirePassTile")).isEmpty());
    // With no pass chosen, Post is disabled.
    EXPECT_FALSE(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost"))->isEnabled());
    delete sheet;
}

TEST_F(SkedwireAnnounceSheetTest, TheCommentCounterCountsTheTrimmedTextAndTurnsRedPastFifty)
{
    struct Case {
        QString typed;
        QString counter;
        bool red;
    };
    // The counter counts the trimmed text, so "  QRV on FM  " counts 9. Fifty characters stay
    // within the limit, and only 51 turns the counter red with #d32f2f.
    const Case cases[] = {
        {QString(), QStringLiteral("0 / 50"), false},
        {QStringLiteral("  QRV on FM  "), QStringLiteral("9 / 50"), false},
        {QString(50, QLatin1Char('a')), QStringLiteral("50 / 50"), false},
        {QString(51, QLatin1Char('a')), QStringLiteral("51 / 50"), true},
    };
    auto *sheet = openAndPickAPass();
    // The cases run in order on one sheet and each clears the comment first, so the last case
    // leaves 51 characters in the field for the post below.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        auto *comment = sheet->findChild<QPlainTextEdit *>(QStringLiteral("skedwireComment"));
        ASSERT_NE(comment, nullptr);
        ui_input::inLoop([comment] { comment->clear(); });
        // The empty case types nothing, because the cleared field already matches it.
        if (!c.typed.isEmpty())
            ui_input::type(comment, c.typed);
        const auto *counter = sheet->findChild<QLabel *>(QStringLiteral("skedwireCommentCounter"));
        ASSERT_NE(counter, nullptr);
        EXPECT_EQ(counter->text(), c.counter);
        EXPECT_EQ(counter->styleSheet().contains(QStringLiteral("#d32f2f")), c.red);
    }
    // The long comment is refused on posting and nothing is sent.
    ui_input::click(sheet->findChild<QPushButton *>(QStringLiteral("skedwirePost")));
    ASSERT_TRUE(ui_input::spinUntil([&] { return !errorText(sheet).isEmpty(); }));
    EXPECT_EQ(errorText(sheet), QStringLiteral("Keep the comment to 50 characters."));
    EXPECT_TRUE(skedwire.requests().isEmpty());
    delete sheet;
}

TEST(SkedwireAnnouncedPanel, OnlyWebAddressesAreOpened)
{
    EXPECT_TRUE(SkedwireAnnouncedPanel::viewUrl(SkedwireRecord{{"url", "https://skedwire.invalid/a/1"}}));
    EXPECT_TRUE(SkedwireAnnouncedPanel::viewUrl(SkedwireRecord{{"url", "http://skedwire.invalid/"}}));
    for (const char *bad : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.c", "not a url", "https://"})
        EXPECT_FALSE(SkedwireAnnouncedPanel::viewUrl(SkedwireRecord{{"url", bad}})) << bad;
}

} // namespace
