#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QDialog>
#include <QString>

class QVBoxLayout;

// The frame every settings dialog shares: one rounded panel on the dialog
// gradient with a 2-pixel border and 16 pixels of padding. A click outside it
// closes it (rejected), like the dismissable dialogs of a phone.
class SettingsDialogFrame : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialogFrame(QWidget *parent, bool horizontalGradient = false, bool dismissable = true);
    QVBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QVBoxLayout *m_content;
    bool m_horizontal;
    bool m_dismissable;
};

namespace settings_dialogs {

// Opens the dialog laid out in the interface language's direction, fixed now.
void showDirectionalDialog(QDialog *dialog);
// A small icon, a small gap and the text wrapped over as many lines as it needs.
QWidget *buildInfoRow(char16_t icon, const QString &text);

// Each builds its information dialog over parent and opens it; the dialog is
// returned for callers that look at it (it deletes itself when closed).
QDialog *showGridLocationInfoDialog(QWidget *parent);
QDialog *showApiInfoDialog(QWidget *parent);
QDialog *showMinAngleInfoDialog(QWidget *parent);
QDialog *showTipsInfoDialog(QWidget *parent);
QDialog *showAprsInfoDialog(QWidget *parent);
QDialog *showRigInfoDialog(QWidget *parent);
QDialog *showRotorInfoDialog(QWidget *parent);
QDialog *showRigRotorInfoDialog(QWidget *parent);

// The reset confirmation (accepted means reset); not opened yet.
QDialog *buildResetDialog(QWidget *parent);
// Offers to keep the old call sign (accepted means keep); not opened yet.
QDialog *buildRememberCallsignDialog(QWidget *parent, const QString &oldCall, const QString &newCall);

} // namespace settings_dialogs
