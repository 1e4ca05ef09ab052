#include "utils/upper_case_text_formatter.h"

QString UpperCaseTextFormatter::formatEditUpdate(const QString &, const QString &newValue)
{
    return newValue.toUpper();
}

QValidator::State UpperCaseTextFormatter::validate(QString &input, int &pos) const
{
    const QString upper = formatEditUpdate(QString(), input);
    // A longer or shorter text (letters outside ASCII) keeps the cursor inside it.
    if (upper.size() != input.size())
        pos = std::min<int>(pos, upper.size());
    input = upper;
    return Acceptable;
}

#include "moc_upper_case_text_formatter.cpp"
