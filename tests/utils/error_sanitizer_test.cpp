/*
 * Tests error_sanitizer and two http_helpers functions. The sanitiser cases are a
 * value-parameterised table of input and expected output. They expect addresses to become <url>
 * and credential values and bearer tokens to become <redacted>. Sandbox paths become <sandbox>,
 * and other text stays as written. Separate tests cover cutting long messages, reading HTTP bodies
 * byte for byte and formatting doubles.
 */
#include "utils/error_sanitizer.h"
#include "utils/http_helpers.h"

#include <gtest/gtest.h>

namespace {

struct SanitiseCase {
    const char *input;
    const char *expected;
};

// Lets gtest print a case as its input string in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const SanitiseCase &c, std::ostream *os) { *os << c.input; }

class SanitiseTest : public ::testing::TestWithParam<SanitiseCase> {};

TEST_P(SanitiseTest, ReplacesAsExpected)
{
    EXPECT_EQ(error_sanitizer::sanitiseError(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

// The cases show that blanks around '=' are dropped and that the one-letter name P is kept while
// p, s and u are redacted. A bearer scheme comes out as "Bearer" whatever its case. Only a
// standalone "pass" takes its following value, so "bypass 12345" and "pass word" stay.
INSTANTIATE_TEST_SUITE_P(Cases, SanitiseTest, ::testing::Values(
    SanitiseCase{"Failed to GET https://api.n2yo.com/rest/v1/x?apiKey=SECRET123 now", "Failed to GET <url> now"},
    SanitiseCase{"(see http://h/p) and [https://a/b]", "(see <url>) and [<url>]"},
    SanitiseCase{"/rest/v1/passes?id=5&apiKey=SECRET&days=2", "/rest/v1/passes?id=5&apiKey=<redacted>&days=2"},
    SanitiseCase{"/x?Token = abc&y=1", "/x?Token=<redacted>&y=1"},
    SanitiseCase{"/x?P=abc&p=one&s=two&u=three", "/x?P=abc&p=<redacted>&s=<redacted>&u=<redacted>"},
    SanitiseCase{"/x?monkey=banana", "/x?monkey=banana"},
    SanitiseCase{"authorization: bearer abc.def.ghi", "authorization: Bearer <redacted>"},
    SanitiseCase{"/data/data/some.app/files/x.json not found", "<sandbox> not found"},
    SanitiseCase{"open /private/var/folders/a \"/var/mobile/Containers/Data/x\"", "open <sandbox> \"<sandbox>\""},
    SanitiseCase{"/q?api_key=1&password=2&key=3", "/q?api_key=<redacted>&password=<redacted>&key=<redacted>"},
    SanitiseCase{"sent user OH2XYZ pass 12345 vers x", "sent user OH2XYZ pass <redacted> vers x"},
    SanitiseCase{"user OH2XYZ PASS  -1 vers", "user OH2XYZ pass <redacted> vers"},
    SanitiseCase{"bypass 12345 and pass word", "bypass 12345 and pass word"}));

// 160 characters pass unchanged, while 161 are cut to 160 plus an ellipsis (U+2026), 161
// characters in all. redactCredentials alone does not cut.
TEST(SanitiseLength, CutsAfter160Characters)
{
    const QString exact(160, QLatin1Char('a'));
    EXPECT_EQ(error_sanitizer::sanitiseError(exact), exact);
    const QString longer(161, QLatin1Char('b'));
    EXPECT_EQ(error_sanitizer::sanitiseError(longer), QString(160, QLatin1Char('b')) + QChar(0x2026));
    EXPECT_EQ(error_sanitizer::redactCredentials(longer), longer);
}

TEST(HttpHelpers, BodyIsOneCharacterPerByte)
{
    // The two bytes C3 and A9 must become two characters U+00C3 and U+00A9, one per byte, rather
    // than one decoded UTF-8 character.
    const QString s = http_helpers::safeHttpBody(QByteArray("\xC3\xA9", 2));
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s.at(0).unicode(), 0x00C3);
    EXPECT_EQ(s.at(1).unicode(), 0x00A9);
}

TEST(HttpHelpers, DoublesHaveShortestFormWithFraction)
{
    // A whole number still gets ".0", and 0.1 prints without binary rounding digits.
    EXPECT_EQ(http_helpers::formatDouble(51.0), QStringLiteral("51.0"));
    EXPECT_EQ(http_helpers::formatDouble(-0.125), QStringLiteral("-0.125"));
    EXPECT_EQ(http_helpers::formatDouble(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(http_helpers::formatDouble(52.2296756), QStringLiteral("52.2296756"));
}

} // namespace
