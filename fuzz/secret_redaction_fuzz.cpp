// A held secret inside text a server or a socket sent back, as sent,
// percent-encoded (either letter case) or as JSON escapes: after the
// redaction of held secrets, and after the error text clean-up built on it,
// neither the secret nor the form it was placed in may be left.
//
// Input: a byte for the form, a byte for the secret's length, a byte for where
// it goes in the text, a byte choosing each character's form in a mix, the
// secret's bytes, then the text around it.
#include "fuzz_support.h"
#include "utils/error_sanitizer.h"
#include "utils/secret_redaction.h"

#include <QString>

#include <cstdlib>

namespace {

enum class Form { raw, percentUpper, percentLower, jsonLower, jsonUpper, jsonShort, mixed };

QString hex(uint value, int digits, bool upper)
{
    const QString h = QStringLiteral("%1").arg(value, digits, 16, QChar(u'0'));
    return upper ? h.toUpper() : h;
}

QString percentEncoded(const QString &character, bool upper)
{
    if (character == u" ")
        return QStringLiteral("+");
    QString out;
    for (const char b : character.toUtf8())
        out += u'%' + hex(uchar(b), 2, upper);
    return out;
}

QString jsonEscaped(const QString &character, bool upper, bool shortForms)
{
    if (shortForms && character.size() == 1) {
        static const QString plain = QStringLiteral("\"\\/\b\f\n\r\t");
        static const char16_t letters[] = u"\"\\/bfnrt";
        const qsizetype at = plain.indexOf(character[0]);
        if (at >= 0)
            return QString(u'\\') + QChar(letters[at]);
        if (character[0].unicode() >= 0x20)
            return character;
    }
    QString out;
    for (const QChar unit : character)
        out += QStringLiteral("\\u") + hex(unit.unicode(), 4, upper);
    return out;
}

// The secret written in the form, character by character (a surrogate pair is one character).
QString placed(const QString &secret, Form form, uint mix)
{
    QString out;
    for (qsizetype i = 0, n = 0; i < secret.size(); ++n) {
        const qsizetype width = secret[i].isHighSurrogate() && i + 1 < secret.size() ? 2 : 1;
        const QString character = secret.mid(i, width);
        i += width;
        Form f = form;
        if (form == Form::mixed) {
            const Form choices[] = {Form::raw, Form::percentUpper, Form::percentLower, n % 2 ? Form::jsonUpper : Form::jsonLower};
            f = choices[(mix >> (2 * (n % 4))) & 3];
        }
        switch (f) {
        case Form::raw: out += character; break;
        case Form::percentUpper: out += percentEncoded(character, true); break;
        case Form::percentLower: out += percentEncoded(character, false); break;
        case Form::jsonLower: out += jsonEscaped(character, false, false); break;
        case Form::jsonUpper: out += jsonEscaped(character, true, false); break;
        case Form::jsonShort: out += jsonEscaped(character, false, true); break;
        case Form::mixed: break;
        }
    }
    return out;
}

// What the clean-up writes in place of what it took out, as one character no secret holds:
// what is left between the marks is the text as it came.
QString marksClosed(QString text)
{
    for (const QString &mark : {QStringLiteral("Bearer <redacted>"), QStringLiteral("pass <redacted>"),
                                QStringLiteral("=<redacted>"), secret_redaction::secretMark.toString(),
                                secret_redaction::addressMark.toString(), QStringLiteral("<sandbox>")})
        text.replace(mark, QString(QChar(0)));
    return text;
}

void mustBeGone(const QString &cleaned, const QString &secret, const QString &asPlaced)
{
    const QString left = marksClosed(cleaned);
    if (left.contains(secret) || left.contains(asPlaced))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const Form form = Form(data[0] % 7);
    const size_t secretBytes = std::min<size_t>(data[1] % 64, size - 4);
    const QString secret = QString::fromUtf8(fuzzBytes(data + 4, secretBytes));
    // Values too short are not held; a secret with a NUL could not be told from the closed marks.
    if (secret.size() < 3 || secret.contains(QChar(0)))
        return 0;
    const QString around = QString::fromUtf8(fuzzBytes(data + 4 + secretBytes, size - 4 - secretBytes));
    qsizetype cut = around.size() * data[2] / 255;
    if (cut > 0 && around[cut - 1].isHighSurrogate())
        --cut; // not between the halves of a pair
    const QString asPlaced = placed(secret, form, data[3]);
    const QString text = around.left(cut) + asPlaced + around.mid(cut);

    secret_redaction::forgetAll();
    secret_redaction::remember(secret);
    mustBeGone(secret_redaction::redactHeld(text), secret, asPlaced);
    mustBeGone(error_sanitizer::redactCredentials(text), secret, asPlaced);
    (void)error_sanitizer::sanitiseError(text);
    return 0;
}
