#pragma once

#include "widgets/gradient_dialog.h"

class QLineEdit;
class QPushButton;

// "Enter grid location": one field for a locator or "lat,lon", Cancel and Go.
// Go or Enter closes the dialog and hands the text on through submitted().
class GridInputDialog : public GradientDialog {
    Q_OBJECT
public:
    explicit GridInputDialog(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

Q_SIGNALS:
    void submitted(const QString &text);

private:
    void submit(const QString &text);

    QLineEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_go;
    bool m_done = false;
};
