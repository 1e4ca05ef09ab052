/*
 * Letter-case normalisation for a Maidenhead locator. format sets the case at each position,
 * formatEditUpdate applies it to an edit value, and validate and fixup apply it to a line edit's
 * text.
 */
#include "utils/maidenhead_grid_formatter.h"

QString MaidenheadGridFormatter::format(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // Positions counted from 1: field (1-2) and fifth pair (9-10) upper, subsquare (5-6) lower.
        const qsizetype pos = i + 1;
        if (pos <= 2 || pos == 9 || pos == 10)
            out[i] = out[i].toUpper();
        else if (pos == 5 || pos == 6)
            out[i] = out[i].toLower();
    }
    return out;
}

MaidenheadGridFormatter::EditValue MaidenheadGridFormatter::formatEditUpdate(const EditValue &, const EditValue &newValue)
{
    if (newValue.text.isEmpty())
        return newValue;
    const QString formatted = format(newValue.text);
    // When the case was already right, the selection stays where the user left it. Otherwise both
    // ends move to the end, so "io91wm" becomes "IO91wm" with base and extent at 6.
    if (formatted == newValue.text)
        return newValue;
    const int end = int(formatted.size());
    return EditValue{formatted, end, end};
}

QValidator::State MaidenheadGridFormatter::validate(QString &input, int &pos) const
{
    const EditValue updated = formatEditUpdate(EditValue{}, EditValue{input, pos, pos});
    input = updated.text;
    pos = updated.selectionExtent;
    return Acceptable;
}

void MaidenheadGridFormatter::fixup(QString &input) const
{
    input = format(input);
}

#include "moc_maidenhead_grid_formatter.cpp"
