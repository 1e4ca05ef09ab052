#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QWidget>

// One section of the settings page: a rounded box in the panel colour (with a
// thin border in dark mode) holding the section's column.
class SettingsPanel : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    void rebuild() override { update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};
