#pragma once

#include <QValidator>

// Upper-cases whatever is typed into a line edit (call signs, locators),
// leaving the cursor where it was. Holds no state.
class UpperCaseTextFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    // The new text upper-cased; selection and cursor are not touched.
    static QString formatEditUpdate(const QString &oldValue, const QString &newValue);

    State validate(QString &input, int &pos) const override;
};
