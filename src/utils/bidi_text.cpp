/*
 * Copies the text, wrapping each match of the Latin-run pattern in U+2066 and U+2069 and passing
 * everything between matches through unchanged.
 */
#include "utils/bidi_text.h"

#include <QRegularExpression>

namespace bidi_text {

QString isolateLatinRuns(const QString &text)
{
    // A run must start with a letter, so a bare number such as 100 is never wrapped; in "QO-100
    // up" only "QO-100" is wrapped.
    static const QRegularExpression latinRun(QStringLiteral("[A-Za-z][A-Za-z0-9]*(?:[/.-][A-Za-z0-9]+)*"));
    static const QString open(QChar(0x2066));  // left-to-right isolate
    static const QString close(QChar(0x2069)); // pop directional isolate
    QString out;
    out.reserve(text.size() + 8);
    qsizetype from = 0;
    for (auto it = latinRun.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += open;
        out += m.capturedView();
        out += close;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace bidi_text
