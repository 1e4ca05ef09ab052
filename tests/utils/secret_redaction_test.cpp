/*
 * Tests secret_redaction. redactSecrets must replace a given secret in every form a server may
 * echo it: raw, UTF-8 read as Latin-1, percent-encoded in either case, or with '+' for blanks.
 * redactRequest must turn a whole request address into <url>. The process-wide held set is filled
 * by remember, read by held and applied by redactHeld. The HeldSecrets tests call forgetAll at
 * start and end because that set outlives each test. The large test crosses every secret from
 * secret_echoes with every encoding and every service answer shape, and uses secret_echoes::leak
 * as the checker.
 */
#include "utils/secret_redaction.h"

#include "support/secret_echoes.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cctype>
#include <functional>

#include <gtest/gtest.h>

namespace {

struct EchoCase {
    const char *name;
    QString secret;
    QString text;
    QString expected;
};

// Encodes s as UTF-8 and reads each byte back as one Latin-1 character. That gives the text a
// server shows when it decodes a UTF-8 secret with the wrong charset.
QString latin1OfUtf8(const QString &s)
{
    return QString::fromLatin1(s.toUtf8());
}

class SecretEchoes : public ::testing::TestWithParam<EchoCase> {};

TEST_P(SecretEchoes, EveryFormAServerSendsBackIsRedacted)
{
    const EchoCase &c = GetParam();
    EXPECT_EQ(secret_redaction::redactSecrets(c.text, {c.secret}), c.expected);
}

// Near misses must stay: a blank inside the secret, an encoding of only part of it, one differing
// letter. An empty secret changes nothing. A secret holding '%' is caught both raw and with that
// sign encoded as %25.
INSTANTIATE_TEST_SUITE_P(
    Table, SecretEchoes,
    ::testing::Values(
        EchoCase{"raw", "KEY-7Q2X-99", "Unknown key KEY-7Q2X-99!", "Unknown key <redacted>!"},
        EchoCase{"rawWithABlank", "ab cd", "key=ab cd;", "key=<redacted>;"},
        EchoCase{"utf8ReadAsLatin1", QString::fromUtf8("kľúč-€"), "Bad " + latin1OfUtf8(QString::fromUtf8("kľúč-€")),
                 "Bad <redacted>"},
        EchoCase{"nonAsciiAsSent", QString::fromUtf8("kľúč-€"), QString::fromUtf8("Bad kľúč-€ here"), "Bad <redacted> here"},
        EchoCase{"percentUpperCase", "a/b c", "key=a%2Fb%20c&x", "key=<redacted>&x"},
        EchoCase{"percentLowerCase", "a/b c", "key=a%2fb%20c&x", "key=<redacted>&x"},
        EchoCase{"percentMixedWithRaw", "a/b c", "key=a%2fb c", "key=<redacted>"},
        EchoCase{"everyBytePercentEncoded", "ab", "k=%61%62.", "k=<redacted>."},
        EchoCase{"nonAsciiPercentLower", QString::fromUtf8("é1"), "k=%c3%a91", "k=<redacted>"},
        EchoCase{"plusForABlank", "ab cd", "q=ab+cd", "q=<redacted>"},
        EchoCase{"percentSignInTheSecret", "50%off", "a 50%off b 50%25off", "a <redacted> b <redacted>"},
        EchoCase{"everyEcho", "s3", "s3 s3", "<redacted> <redacted>"},
        EchoCase{"nearMissesStay", "abc", "ab c, a%62, abd", "ab c, a%62, abd"},
        EchoCase{"emptySecretChangesNothing", "", "text", "text"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SecretRedaction, AWholeAddressIsOneTokenEvenWithBlanks)
{
    const QString key = QStringLiteral("ab cd/é");
    // The key holds a blank, a slash and a non-ASCII letter, and is percent-encoded into the
    // address.
    const QUrl url(QStringLiteral("http://127.0.0.1:9/rest/v1/satellite/radiopasses/25544/1/2/0/10/20/&apiKey=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    QString lowerEscapes = QString::fromLatin1(url.toEncoded());
    // Lower-cases the two hex digits after each '%'. replace keeps the length, so searching on
    // from i + 1 stays in step.
    for (qsizetype i = lowerEscapes.indexOf(QLatin1Char('%')); i >= 0; i = lowerEscapes.indexOf(QLatin1Char('%'), i + 1))
        lowerEscapes.replace(i + 1, 2, lowerEscapes.mid(i + 1, 2).toLower());
    // The four forms are the decoded display string, toString, the fully encoded bytes and those
    // bytes with lower-case escapes. Each must collapse to one <url>, even the display form whose
    // decoded key contains a blank.
    for (const QString &form : {url.toDisplayString(), url.toString(), QString::fromLatin1(url.toEncoded()), lowerEscapes}) {
        const QString text = QStringLiteral("Error transferring %1 - server replied: Bad").arg(form);
        EXPECT_EQ(secret_redaction::redactRequest(text, url, {key}), QStringLiteral("Error transferring <url> - server replied: Bad"))
            << form.toStdString();
    }
    // A key quoted apart from the address goes too.
    EXPECT_EQ(secret_redaction::redactRequest(QStringLiteral("key ab cd/é refused"), url, {key}),
              QStringLiteral("key <redacted> refused"));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Every secret the program holds, in every encoding a server may send back, in
// the shape of each service's answer: the one redaction leaves no run of six
// characters (or a short secret whole) that any reading of the text gives back.

struct Shape {
    // Used only in failure messages to name where a leak was found.
    const char *service;
    // The text the service hands on for an answer quoting the payload.
    std::function<QString(const QString &)> answer;
};

// Built once on first use, as a function-local static.
const std::vector<Shape> &shapes()
{
    // The payload sits in plain text, an HTML attribute and JSON strings, so redaction is checked
    // inside each kind of surrounding text.
    static const std::vector<Shape> all = {
        {"n2yo", [](const QString &p) { return QStringLiteral("N2YO API Error: Invalid API Key: ") + p + QStringLiteral(" (see docs)"); }},
        {"skedwire", [](const QString &p) { return QStringLiteral("token ") + p + QStringLiteral(" is not valid"); }},
        {"amsat", [](const QString &p) { return QStringLiteral("<tr><td>AO-91</td><td title=\"") + p + QStringLiteral("\">Heard</td></tr>"); }},
        {"elevation", [](const QString &p) { return QStringLiteral("{\"reason\":\"bad key ") + p + QStringLiteral("\",\"elevation\":[]}"); }},
        {"aprsLookup", [](const QString &p) { return QStringLiteral("{\"result\":\"fail\",\"description\":\"apikey ") + p + QStringLiteral(" unknown\"}"); }},
    };
    return all;
}

TEST(HeldSecrets, NoServiceAnswerGivesBackAnyPieceOfAnySecretInAnyEncoding)
{
    // Clears secrets any earlier test left held, then holds every secret before any answer is
    // checked.
    secret_redaction::forgetAll();
    for (const QString &s : secret_echoes::secrets())
        secret_redaction::remember(s);
    for (const QString &secret : secret_echoes::secrets()) {
        for (const secret_echoes::Encoding &e : secret_echoes::encodings()) {
            const QString payload = e.encode(secret);
            // Encodings that secret_echoes says do not apply to this secret are skipped.
            if (!secret_echoes::applies(e, secret))
                continue;
            for (const Shape &shape : shapes()) {
                const QString answer = shape.answer(payload);
                const QString shown = secret_redaction::redactHeld(answer);
                const std::string where = std::string(shape.service) + " / " + e.name + " / " + secret.toStdString();
                // If the checker cannot find the secret in the unredacted answer, the leak check
                // below would prove nothing, so the test stops.
                ASSERT_FALSE(secret_echoes::leak(answer, secret).isEmpty()) << "the checker must see the unredacted secret: " << where;
                EXPECT_EQ(secret_echoes::leak(shown, secret), QString()) << where << "\n" << shown.toStdString();
                EXPECT_TRUE(shown.contains(secret_redaction::secretMark)) << where << "\n" << shown.toStdString();
                // The words around the secret stay.
                EXPECT_TRUE(shown.startsWith(answer.left(5))) << where;
            }
        }
    }
    secret_redaction::forgetAll();
}

TEST(HeldSecrets, TextWithoutASecretAndTooShortValuesStayAsTheyAre)
{
    secret_redaction::forgetAll();
    // "-1" is too short to hold; held() shows only the long value was kept.
    secret_redaction::remember(QStringLiteral("-1"));
    secret_redaction::remember(QStringLiteral("Q7XK-P2M9-ZT4R-8WVN"));
    EXPECT_EQ(secret_redaction::held(), QStringList{QStringLiteral("Q7XK-P2M9-ZT4R-8WVN")});
    const QString plain = QStringLiteral("HTTP 500 -1: Q7XK- is five, ZT4R-8 is six \\u0051 %51 UTdY");
    // A five-character piece of the secret stays and a six-character piece is redacted. Short
    // escaped fragments and unrelated letters stay.
    EXPECT_EQ(secret_redaction::redactHeld(plain), QStringLiteral("HTTP 500 -1: Q7XK- is five, <redacted> is six \\u0051 %51 UTdY"));
    secret_redaction::forgetAll();
    // With nothing held, redactHeld returns its input unchanged.
    EXPECT_EQ(secret_redaction::redactHeld(plain), plain);
}

} // namespace
