/*
 * Tests the rotctld text helpers: angle formatting, set-position and password lines, RPRT codes,
 * dump_state limits and position replies. Each helper returns an empty optional for input it
 * refuses, rather than a partial line or value.
 */
#include "rotor_control/codec/rotctld_lines.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

namespace {
namespace rotctld_lines_test {

using namespace rotctld_lines;

TEST(RotctldLines, AnglesHaveOneDecimalRoundedHalfAwayFromZero)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {{123.45, "123.5"}, {-123.45, "-123.5"}, {360.0, "360.0"}, {0.04, "0.0"},  {-0.04, "0.0"},
                 {-0.05, "-0.1"},   {0.05, "0.1"},       {89.95, "90.0"}, {-180.0, "-180.0"}, {540.0, "540.0"}};
    // The default locale is saved and restored, so that the German default does not leak into
    // later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German)); // a decimal comma must not leak onto the wire
    for (const auto &c : cases)
        EXPECT_EQ(formatAngle(c.value), QString::fromLatin1(c.text)) << c.value;
    QLocale::setDefault(before);
}

TEST(RotctldLines, SetPositionLinesRefuseWhatIsNotANumber)
{
    // Values are formatted as angles without clamping: 361.26 becomes 361.3 and -3 becomes -3.0.
    EXPECT_EQ(setPositionLine(361.26, -3), QStringLiteral("P 361.3 -3.0"));
    EXPECT_FALSE(setPositionLine(std::numeric_limits<double>::quiet_NaN(), 0).has_value());
    EXPECT_FALSE(setPositionLine(0, std::numeric_limits<double>::infinity()).has_value());
}

TEST(RotctldLines, APasswordWithAControlCharacterIsNeverSent)
{
    // A space is allowed inside the password.
    EXPECT_EQ(passwordLine(QStringLiteral("s3cret pass")), QStringLiteral("\\password s3cret pass"));
    // Each entry holds a control or line-breaking character: ASCII controls, DEL, the C1 next-line
    // character and the Unicode line separator.
    const QString bad[] = {QStringLiteral("a\nP 0 0"),
                           QStringLiteral("a\rb"),
                           QStringLiteral("tab\there"),
                           QStringLiteral("nul") + QChar(0) + QStringLiteral("x"),
                           QStringLiteral("del") + QChar(0x7f),
                           QStringLiteral("next") + QChar(0x85) + QStringLiteral("line"),
                           QStringLiteral("sep") + QChar(0x2028) + QStringLiteral("arator")};
    for (const QString &password : bad)
        EXPECT_FALSE(passwordLine(password).has_value()) << password.toStdString();
}

TEST(RotctldLines, OnlyWholeReportLinesCarryACode)
{
    const struct {
        const char *line;
        std::optional<int> code;
    } cases[] = {{"RPRT 0", 0},      {"RPRT -21", -21}, {"RPRT   -1  ", -1}, {"RPRT", std::nullopt},
                 {"rprt 0", std::nullopt}, {"RPRT 0x", std::nullopt}, {"xRPRT 0", std::nullopt},
                 {"RPRT - 1", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(rprtCode(QString::fromLatin1(c.line)), c.code) << c.line;
}

TEST(RotctldLines, DumpStateLimits)
{
    // Lines without an equals sign, such as the leading "1" lines, are skipped, and values parse
    // as decimals.
    const QStringList dummy = {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("min_az=-180.000000"),
                               QStringLiteral("max_az=450.000000"), QStringLiteral("min_el=0.000000"),
                               QStringLiteral("max_el=90.000000"), QStringLiteral("south_zero=0"),
                               QStringLiteral("rot_type=AzEl")};
    const std::optional<RotorLimits> read = parseDumpState(dummy, std::nullopt);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->diagnosticText(),
              QStringLiteral("RotorLimits(az -180.0..450.0, el 0.0..90.0, southZero=false, type=AzEl, src=dumpState)"));

    // Spaces around keys and values are trimmed. A missing south_zero reads as false, and a
    // missing rot_type reads as an empty string.
    const QStringList wide = {QStringLiteral("min_az=0"), QStringLiteral("max_az=450"), QStringLiteral("min_el=0"),
                              QStringLiteral(" max_el = 180 ")};
    const auto wideRead = parseDumpState(wide, std::nullopt);
    ASSERT_TRUE(wideRead);
    EXPECT_EQ(wideRead->maxAz, 450);
    EXPECT_EQ(wideRead->maxEl, 180);
    EXPECT_FALSE(wideRead->southZero);
    EXPECT_EQ(wideRead->type, QString());

    QStringList south = wide;
    south << QStringLiteral("south_zero= 1");
    EXPECT_TRUE(parseDumpState(south, std::nullopt)->southZero);
    // The second argument, when set, overrides the south_zero line in either direction.
    EXPECT_FALSE(parseDumpState(south, false)->southZero); // the profile's choice wins
    EXPECT_TRUE(parseDumpState(wide, true)->southZero);

    const struct {
        const char *why;
        QStringList lines;
    } refused[] = {
        {"zero azimuth span", {"min_az=180", "max_az=180", "min_el=0", "max_el=90"}},
        {"no max_el", {"min_az=0", "max_az=360", "min_el=0"}},
        {"elevation inverted", {"min_az=0", "max_az=360", "min_el=90", "max_el=0"}},
        {"not a number", {"min_az=zero", "max_az=360", "min_el=0", "max_el=90"}},
        {"infinite", {"min_az=0", "max_az=inf", "min_el=0", "max_el=90"}},
        {"key before an equals sign only", {"=0", "max_az=360", "min_el=0", "max_el=90"}},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(parseDumpState(c.lines, std::nullopt).has_value()) << c.why;
}

TEST(RotctldLines, Positions)
{
    // A reply is read as azimuth and elevation lines. An elevation that is not a number becomes
    // empty, while a bad azimuth or a missing line refuses the whole reply.
    EXPECT_EQ(parsePosition({QStringLiteral("12.50"), QStringLiteral("-3.00")}), (RotorPosition{12.5, -3.0}));
    EXPECT_EQ(parsePosition({QStringLiteral("12.50"), QStringLiteral("n/a")}), (RotorPosition{12.5, std::nullopt}));
    EXPECT_FALSE(parsePosition({QStringLiteral("north"), QStringLiteral("0")}).has_value());
    EXPECT_FALSE(parsePosition({QStringLiteral("12.5")}).has_value());
}

} // namespace rotctld_lines_test
} // namespace
