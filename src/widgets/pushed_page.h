#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

// A page pushed over the shell under its own app bar: the back action, the
// title and, for a page that offers them (AppBarActions), its actions at the
// trailing end. The page becomes a child of this view.
class PushedPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    PushedPage(QWidget *page, QString title, QWidget *parent = nullptr);

    // A page with this property set true keeps itself and its bar left to right in every language.
    static constexpr const char *keepsLeftToRight = "keepsLeftToRight";
    // A page with this property set true draws its own back arrow and title; the bar stays hidden.
    static constexpr const char *drawsOwnHeader = "drawsOwnHeader";

    QWidget *page() const { return m_page; }
    QToolButton *backButton() const { return m_back; }
    // The page's actions as placed in the bar; nullptr when it offers none.
    QWidget *actions() const { return m_actions; }

    void rebuild() override;

Q_SIGNALS:
    void backRequested();

private:
    QString m_title;
    QPointer<QWidget> m_page;
    QWidget *m_bar;
    QToolButton *m_back;
    QLabel *m_label;
    QWidget *m_actions = nullptr;
};
