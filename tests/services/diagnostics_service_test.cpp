/*
 * Checks DiagnosticsService, a shared instance that keeps recent errors, drops network noise,
 * throttles a snack-bar prompt and builds a redacted mailto report. The fixture resets the
 * instance around each test, captures snack-bar requests and launched URLs instead of showing or
 * opening them, and runs on a fake clock so timestamps and gate intervals follow only explicit
 * advances. A parameterised table checks the noise filter alone; the other tests cover the event
 * buffer, signatures, announcement gating, report text, link encoding and redaction of held
 * secrets in many encodings.
 */
#include "services/diagnostics_service.h"
#include "support/secret_echoes.h"
#include "utils/secret_redaction.h"

#include "endpoints.h"
#include "globaldata.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "support/fake_clock.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The instance outlives each test, so events and the announcement gate left by an earlier
        // test are cleared first.
        diag().resetForTests();
        diag().setSnackBarHook([this](const DiagnosticsService::SnackRequest &r) { snacks.push_back(r); });
        diag().setUrlLauncher([this](const QUrl &url) {
            launched.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        diag().resetForTests();
        // Some tests change tile endpoints or the secrets held in GlobalData, which the noise
        // filter and redaction read; restoring them keeps later tests unaffected.
        Endpoints::reset();
        GlobalData::resetToDefaults();
    }
    static DiagnosticsService &diag() { return DiagnosticsService::instance(); }

    // Records at the current virtual time and lets the queued snack bar run.
    void record(const QString &message, const QString &stack = {}, const QString &tag = QStringLiteral("zone"))
    {
        diag().recordError(message, stack, tag);
        // Advancing by zero moves no virtual time, so timestamps and gate checks depend only on
        // the tests' own advances.
        clock->advance(0);
    }

    ScopedFakeClock clock;
    std::vector<DiagnosticsService::SnackRequest> snacks;
    std::vector<QUrl> launched;
};

struct NoiseCase {
    const char *text;
    const char *stack;
    bool noise;
};

// Google Test calls this overload to print a parameter in failure output, showing the text and
// stack instead of raw bytes.
void PrintTo(const NoiseCase &c, std::ostream *os)
{
    *os << '"' << c.text << "\" / \"" << c.stack << '"';
}

class NoiseFilterTable : public ::testing::TestWithParam<NoiseCase> {
protected:
    // The rules name the public tile hosts; only texts are compared, nothing is fetched.
    void SetUp() override { Endpoints::set(Endpoints::publicServices()); }
    void TearDown() override { Endpoints::reset(); }
};

TEST_P(NoiseFilterTable, DropsNetworkNoiseOnly)
{
    const NoiseCase &c = GetParam();
    EXPECT_EQ(DiagnosticsService::isNetworkNoise(QString::fromUtf8(c.text), QString::fromUtf8(c.stack)), c.noise)
        << c.text << " / " << c.stack;
}

// Noise is recognised by exception-type names, OS error phrases in any letter case, the public
// tile hosts (also in mixed case) and tile-loader names in either the message or a stack path. The
// last three rows are ordinary bugs and must be kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseFilterTable,
    ::testing::Values(
        NoiseCase{"SocketException: Connection failed", "", true},
        NoiseCase{"ClientException with SocketException", "", true},
        NoiseCase{"HttpException: Connection closed before full header", "", true},
        NoiseCase{"TlsException: bad record", "", true}, NoiseCase{"HandshakeException: WRONG_VERSION", "", true},
        NoiseCase{"TimeoutException after 0:00:10", "", true},
        NoiseCase{"Connection REFUSED (OS Error)", "", true}, NoiseCase{"connection reset by peer", "", true},
        NoiseCase{"Operation timed out", "", true}, NoiseCase{"Software caused connection abort", "", true},
        NoiseCase{"Network is unreachable", "", true}, NoiseCase{"No address associated with hostname", "", true},
        NoiseCase{"Failed host lookup: 'api.n2yo.com'", "", true},
        NoiseCase{"HTTP 404 for https://tile.openstreetmap.org/3/4/2.png", "", true},
        NoiseCase{"Bad image from services.arcgisonline.com", "", true},
        NoiseCase{"Tile.OpenTopoMap.org answered 503", "", true},
        NoiseCase{"TileImageLoader: decode failed", "", true},
        NoiseCase{"Image decode failed", "#0 TileImageLoader::finish (map_view/tile_image_loader.cpp:40)", true},
        NoiseCase{"Image decode failed", "at src/tile_providers/xyz.cpp:12", true},
        NoiseCase{"Image decode failed", "at map_view/layer.cpp:7", true},
        NoiseCase{"Null check operator used on a null value", "#0 HomePage::build (homepage.cpp:10)", false},
        NoiseCase{"FormatException: Unexpected character", "", false},
        NoiseCase{"Bad state: no element", "", false}));

// Typed HTTP and timeout errors and noise text are dropped under ordinary tags; only the tag
// manual gets past the filter, and a non-transport std::runtime_error is kept as usual.
TEST_F(DiagnosticsTest, TransportErrorsAreDroppedUnlessManual)
{
    diag().recordError(HttpError(HttpError::Kind::other, QStringLiteral("transfer broke")), {}, QStringLiteral("zone"));
    diag().recordError(std::make_exception_ptr(async_util::TimeoutError("took too long")), {}, QStringLiteral("zone"));
    diag().recordError(QStringLiteral("SocketException: refused"), {}, QStringLiteral("elevation-service"));
    EXPECT_TRUE(diag().events().isEmpty());

    diag().recordError(HttpError(HttpError::Kind::socket, QStringLiteral("SocketException")), {}, QStringLiteral("manual"));
    ASSERT_EQ(diag().events().size(), 1);
    EXPECT_EQ(diag().events()[0].source, QStringLiteral("manual"));

    diag().recordError(std::runtime_error("Bad state"), {}, QStringLiteral("toolkit"));
    EXPECT_EQ(diag().events().size(), 2);
}

// A message naming the dark template's address counts as noise, while the same host on another
// port with another path does not, so the bare host alone is not enough.
TEST_F(DiagnosticsTest, TileHostsFollowTheMapsEndpoints)
{
    Endpoints e;
    e.lightTiles = QStringLiteral("http://127.0.0.1:4711/light/{z}/{x}/{y}.png");
    e.darkTiles = QStringLiteral("http://127.0.0.1:4712/dark/{z}/{x}/{y}.png");
    Endpoints::set(e);
    EXPECT_TRUE(DiagnosticsService::isNetworkNoise(QStringLiteral("404 from 127.0.0.1:4712/dark/1/1/1.png"), {}));
    EXPECT_FALSE(DiagnosticsService::isNetworkNoise(QStringLiteral("404 from 127.0.0.1:9000/elevation"), {}));
}

// Fifty-one records overflow the buffer by one: error 0 is evicted, leaving errors 1 to 50, and
// the report header counts 50. An oversize record is then cut, 250 message characters to 200 and
// 1000 stack characters to 600.
TEST_F(DiagnosticsTest, KeepsLastFiftyAndCutsMessageAndStack)
{
    for (int i = 0; i < 51; ++i)
        diag().recordError(QStringLiteral("error %1").arg(i), {}, QStringLiteral("zone"));
    ASSERT_EQ(diag().events().size(), 50);
    EXPECT_EQ(diag().events().first().message, QStringLiteral("error 1"));
    EXPECT_EQ(diag().events().last().message, QStringLiteral("error 50"));
    EXPECT_TRUE(diag().formatBufferForEmail().contains(QStringLiteral("Captured events: 50\n")));

    diag().recordError(QString(250, QLatin1Char('m')), QString(1000, QLatin1Char('s')), QStringLiteral("zone"));
    EXPECT_EQ(diag().events().last().message, QString(200, QLatin1Char('m')));
    EXPECT_EQ(diag().events().last().stack, QString(600, QLatin1Char('s')));
}

// The signature is the first line with non-blank content, trimmed of surrounding spaces; when
// every line is blank the input comes back unchanged.
TEST_F(DiagnosticsTest, SignatureIsFirstNonBlankLine)
{
    EXPECT_EQ(DiagnosticsService::signatureOf(QStringLiteral("\n   \n  #0 foo (a.cpp:1)  \n#1 bar")),
              QStringLiteral("#0 foo (a.cpp:1)"));
    EXPECT_EQ(DiagnosticsService::signatureOf(QStringLiteral("Bad state")), QStringLiteral("Bad state"));
    EXPECT_EQ(DiagnosticsService::signatureOf(QStringLiteral(" \n ")), QStringLiteral(" \n "));
}

// The first error is announced with an 8000 ms snack bar and an EMAIL action. A different error 10
// s later is held back by the 30 s gate; the third, at 10000 + 21000 = 31000 ms, passes. Gating
// only affects announcements: all three events are kept.
TEST_F(DiagnosticsTest, DifferentErrorsWaitThirtySeconds)
{
    record(QStringLiteral("first"));
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks[0].message, QStringLiteral("Something went wrong. Tap to email diagnostics."));
    EXPECT_EQ(snacks[0].durationMs, 8000);
    EXPECT_EQ(snacks[0].actionLabel, QStringLiteral("EMAIL"));
    EXPECT_EQ(snacks[0].actionTextColor, QColor(Qt::white));
    clock->advance(10000);
    record(QStringLiteral("second"));
    EXPECT_EQ(snacks.size(), 1u);
    clock->advance(21000); // 31 s after the first
    record(QStringLiteral("third"));
    EXPECT_EQ(snacks.size(), 2u);
    EXPECT_EQ(diag().events().size(), 3);
}

// Records arrive one minute apart, each past the 30 s gate, yet only minutes 0, 5 and 10 are
// announced. Minute 5 is exactly 300000 ms after minute 0, so reaching five minutes is enough to
// announce again.
TEST_F(DiagnosticsTest, SameErrorWaitsFiveMinutes)
{
    std::vector<int> announcedAt;
    for (int minute = 0; minute <= 10; ++minute) {
        const std::size_t before = snacks.size();
        // Same message, and a stack whose first line matches: one signature.
        record(QStringLiteral("Bad state %1").arg(minute), QStringLiteral("\n  #0 Poller::tick (poller.cpp:9)\n#1 x"));
        if (snacks.size() > before)
            announcedAt.push_back(minute);
        clock->advance(60000);
    }
    EXPECT_EQ(announcedAt, (std::vector<int>{0, 5, 10}));
}

// With no hook the first error is not shown but still counts as announced, so the second at 10 s
// stays inside the 30 s gate even after the hook is restored.
TEST_F(DiagnosticsTest, SkippedAnnouncementStillMovesTheGate)
{
    diag().setSnackBarHook({});
    record(QStringLiteral("first"));
    diag().setSnackBarHook([this](const DiagnosticsService::SnackRequest &r) { snacks.push_back(r); });
    clock->advance(10000);
    record(QStringLiteral("second"));
    EXPECT_TRUE(snacks.empty());
}

// The header gives the event count and a Generated time from the fake clock, 1234 ms after the
// first event. Each event is a bracketed UTC timestamp, its source tag and message, then the stack
// on its own line when there is one, then a blank line.
TEST_F(DiagnosticsTest, ReportFormat)
{
    EXPECT_EQ(diag().formatBufferForEmail(),
              QStringLiteral("Diagnostic log is empty — no errors captured this session."));
    record(QStringLiteral("Bad state"), QStringLiteral("#0 main"), QStringLiteral("zone"));
    clock->advance(1234);
    record(QStringLiteral("Null value"), {}, QStringLiteral("toolkit"));
    EXPECT_EQ(diag().formatBufferForEmail(),
              QStringLiteral("Pelorin diagnostic log\n"
                             "App version: 6.0.0+60\n"
                             "Captured events: 2\n"
                             "Generated: 2026-01-01T00:00:01.234Z UTC\n"
                             "---\n"
                             "[2026-01-01T00:00:00.000Z UTC] [zone] Bad state\n#0 main\n\n"
                             "[2026-01-01T00:00:01.234Z UTC] [toolkit] Null value\n\n"));
}

// Space becomes %20, newline %0A, plus and ampersand are encoded and é becomes its UTF-8 bytes,
// while letters, digits and -_.!~*'() stay as they are; the subject is encoded the same way.
TEST_F(DiagnosticsTest, MailtoLinkEncodesLikeAUriComponent)
{
    const QString link = DiagnosticsService::mailtoLink(QStringLiteral("a b\nc-_.!~*'()+&é"));
    EXPECT_TRUE(link.startsWith(QStringLiteral("mailto:")));
    EXPECT_TRUE(link.contains(QStringLiteral("?subject=Pelorin%20%E2%80%94%20diagnostic%20report%20(6.0.0%2B60)&body=")));
    EXPECT_TRUE(link.endsWith(QStringLiteral("&body=a%20b%0Ac-_.!~*'()%2B%26%C3%A9")));
}

// The passcode held in GlobalData is scrubbed as a known secret, the URL in the message becomes
// <url>, and the apiKey value, password parameter and bearer token are replaced, with the
// lower-case bearer coming back as Bearer <redacted>. Both the decoded body and the raw encoded
// link are searched, so no secret survives as percent escapes either.
TEST_F(DiagnosticsTest, TapSendsSanitisedReport)
{
    GlobalData::aprsIsPasscode = QStringLiteral("24680");
    record(QStringLiteral("FormatException from https://api.n2yo.com/rest/v1/satellite/radiopasses/25544/&apiKey=SECRETKEY123"),
           QStringLiteral("#0 parse (/rest/v1/satellite/positions/25544/1/&apiKey=SECRETKEY123)\n"
                          "#1 login user=N0CALL&password=hunter22 pass 24680\n"
                          "#2 Authorization: bearer abc.def.ghi"));
    EXPECT_TRUE(launched.empty()); // nothing leaves before the tap
    ASSERT_EQ(snacks.size(), 1u);
    snacks[0].onAction();
    ASSERT_EQ(launched.size(), 1u);
    const QUrl url = launched[0];
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    const QString encoded = QString::fromLatin1(url.toEncoded());
    const QString body = QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    ASSERT_TRUE(body.contains(QStringLiteral("FormatException from <url>")));
    for (const QString &secret : {QStringLiteral("SECRETKEY123"), QStringLiteral("hunter22"),
                                  QStringLiteral("24680"), QStringLiteral("abc.def.ghi")}) {
        EXPECT_FALSE(body.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(encoded.contains(secret)) << secret.toStdString();
    }
    EXPECT_TRUE(body.contains(QStringLiteral("&apiKey=<redacted>")));
    EXPECT_TRUE(body.contains(QStringLiteral("Bearer <redacted>")));
    // The kept events themselves are unchanged; only the report is redacted.
    EXPECT_TRUE(diag().events()[0].stack.contains(QStringLiteral("SECRETKEY123")));
}

// The held secrets appear raw, percent-encoded with lower-case hex, as UTF-8 bytes read back as
// Latin-1 and as percent-encoded UTF-8. The body is then searched for fragments such as pass and
// tor, not only whole secrets, so no piece of one may remain.
TEST_F(DiagnosticsTest, SecretsEchoedInAnyFormStayOutOfTheReport)
{
    GlobalData::rigPassword = QStringLiteral("rig pass/1");
    GlobalData::rotorPassword = QString::fromUtf8("rötor");
    GlobalData::velloxApiKey = QStringLiteral("VX-KEY-42");
    record(QStringLiteral("Error transferring http://127.0.0.1:4532/login?password=rig pass/1 - server replied: Bad\n"
                          "echo rig%20pass%2f1 and ") + QString::fromLatin1(QString::fromUtf8("rötor").toUtf8())
               + QStringLiteral(" and vx-key-42 VX-KEY-42 r%C3%B6tor"),
           {});
    ASSERT_EQ(snacks.size(), 1u);
    snacks[0].onAction();
    ASSERT_EQ(launched.size(), 1u);
    const QString body = QUrlQuery(launched[0]).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    for (const QString &piece : {QStringLiteral("pass"), QStringLiteral("%2f1"), QStringLiteral("tor"), QStringLiteral("VX-KEY-42")})
        EXPECT_FALSE(body.contains(piece)) << piece.toStdString() << "\n" << body.toStdString();
    // Another spelling in letter case is not the secret: keys are case-sensitive.
    EXPECT_TRUE(body.contains(QStringLiteral("vx-key-42")));
}

// An error quoting a secret held, in any encoding or garbled, keeps none of it
// in the list of events, and the report none either.
TEST_F(DiagnosticsTest, NeitherKeptErrorsNorTheReportGiveBackAnyPieceOfAHeldSecret)
{
    // Registering the secrets with the redaction module lets them be scrubbed when an error is
    // recorded, not only when the report is built.
    for (const QString &secret : secret_echoes::secrets())
        secret_redaction::remember(secret);
    for (const QString &secret : secret_echoes::secrets()) {
        for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
            if (!secret_echoes::applies(e, secret))
                continue;
            const QString payload = e.encode(secret);
            // The fixed prefix is not network noise, so each call is kept and last() is this
            // call's event; the prefix check then shows only the secret part was removed.
            diag().recordError(QStringLiteral("N2YO API Error: Invalid API Key: ") + payload,
                               QStringLiteral("#0 lookup(") + payload + QStringLiteral(")"),
                               QStringLiteral("elevation-service"));
            const DiagEvent &kept = diag().events().last();
            const std::string where = std::string(e.name) + " / " + secret.toStdString();
            EXPECT_TRUE(kept.message.startsWith(QStringLiteral("N2YO API Error: Invalid API Key: "))) << where;
            // An empty string from leak is the passing result, checked for the kept message, the
            // kept stack and the whole report.
            EXPECT_EQ(secret_echoes::leak(kept.message, secret), "") << where << "\n" << kept.message.toStdString();
            EXPECT_EQ(secret_echoes::leak(kept.stack, secret), "") << where;
            EXPECT_EQ(secret_echoes::leak(diag().formatBufferForEmail(), secret), "") << where;
        }
    }
}

} // namespace
