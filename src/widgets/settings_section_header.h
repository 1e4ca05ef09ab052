#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QWidget>

class QLabel;

// The title strip of a settings section: the title (shrunk to fit, never
// wrapped), an optional badge after it, and an optional action at the end.
class SettingsSectionHeader : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    SettingsSectionHeader(QString title, QWidget *titleAction = nullptr, QWidget *badge = nullptr,
                          QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    QWidget *titleAction() const { return m_action; }
    void rebuild() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitTitle();

    QLabel *m_title;
    QString m_text;
    QWidget *m_action;
};
