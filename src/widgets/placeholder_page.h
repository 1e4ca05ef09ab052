#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QWidget>

#include <functional>

class QLabel;

// The slot of a page that is not part of the program yet: it shows the page's
// name and nothing else.
class PlaceholderPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    PlaceholderPage(std::function<QString()> title, QWidget *parent = nullptr);
    void rebuild() override;
    QString title() const;

private:
    std::function<QString()> m_title;
    QLabel *m_label;
};
