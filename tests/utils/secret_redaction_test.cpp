#include "utils/secret_redaction.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

struct EchoCase {
    const char *name;
    QString secret;
    QString text;
    QString expected;
};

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
    const QUrl url(QStringLiteral("http://127.0.0.1:9/rest/v1/satellite/radiopasses/25544/1/2/0/10/20/&apiKey=")
                   + QString::fromLatin1(QUrl::toPercentEncoding(key)));
    QString lowerEscapes = QString::fromLatin1(url.toEncoded());
    for (qsizetype i = lowerEscapes.indexOf(QLatin1Char('%')); i >= 0; i = lowerEscapes.indexOf(QLatin1Char('%'), i + 1))
        lowerEscapes.replace(i + 1, 2, lowerEscapes.mid(i + 1, 2).toLower());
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
