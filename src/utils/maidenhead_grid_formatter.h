#pragma once

#include <QString>
#include <QValidator>

// Normalises the letter case of a Maidenhead locator while it is typed: field
// and fifth pair upper case, subsquare lower case. It never removes, adds or
// rejects characters. Install it on a line edit with setValidator().
class MaidenheadGridFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // A text field's value: its text and its selection (base == extent: the caret).
    struct EditValue {
        QString text;
        int selectionBase = -1;
        int selectionExtent = -1;
        bool operator==(const EditValue &) const = default;
    };

    // Characters 1-2 and 9-10 upper-cased, 5-6 lower-cased, the rest unchanged.
    static QString format(const QString &text);
    // The new value as it is, or the formatted text with the caret at its end.
    static EditValue formatEditUpdate(const EditValue &oldValue, const EditValue &newValue);

    // Rewrites the text in place (caret moved to the end when it changed); always acceptable.
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};
