#include "utils/error_sanitizer.h"

#include "utils/secret_redaction.h"

#include <QRegularExpression>

namespace error_sanitizer {

QString redactCredentials(const QString &text)
{
    static const QRegularExpression url(QStringLiteral(R"(https?://[^\s"\)\]]+)"));
    static const QRegularExpression longParam(
        QStringLiteral(R"((?<=[?&])(apikey|api_key|password|key|token)\s*=\s*[^\s&"]+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression shortParam(QStringLiteral(R"((?<=[?&])([psu])\s*=\s*[^\s&"]+)"));
    // An APRS-IS login line carries its passcode as " pass <digits>".
    static const QRegularExpression aprsPass(QStringLiteral(R"((?<=\s)pass\s+-?\d+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"(bearer\s+\S+)"), QRegularExpression::CaseInsensitiveOption);

    // The secrets the program holds go first, in every form a server echoes them:
    // the patterns below would cut one holding a blank or a line break in two.
    QString out = secret_redaction::redactHeld(text);
    out.replace(url, QStringLiteral("<url>"));
    // The three sandbox forms are replaced one after another, in this order.
    static const QRegularExpression sandboxForms[] = {
        QRegularExpression(QStringLiteral(R"(/var/mobile/Containers/[^\s\)\]"]*)")),
        QRegularExpression(QStringLiteral(R"(/private/var/[^\s\)\]"]*)")),
        QRegularExpression(QStringLiteral(R"(/data/data/[^\s\)\]"]*)")),
    };
    for (const auto &re : sandboxForms)
        out.replace(re, QStringLiteral("<sandbox>"));
    out.replace(longParam, QStringLiteral("\\1=<redacted>"));
    out.replace(shortParam, QStringLiteral("\\1=<redacted>"));
    out.replace(bearer, QStringLiteral("Bearer <redacted>"));
    out.replace(aprsPass, QStringLiteral("pass <redacted>"));
    return out;
}

QString sanitiseError(const QString &text)
{
    QString out = redactCredentials(text);
    if (out.size() > 160)
        out = out.left(160) + QChar(0x2026);
    return out;
}

} // namespace error_sanitizer
