#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class NavItemButton;
class TipsService;
class GridLocatorPage;
class SettingsPage;

// The shell: the app bar with the N2YO usage bar and three actions, the six
// main pages (each built once and kept alive), and the bottom navigation.
class MasterPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit MasterPage(QWidget *parent = nullptr);
    ~MasterPage() override;

    int selectedIndex() const { return m_selected; }
    void selectTab(int index);
    QWidget *page(int index) const;
    void rebuild() override;

    // The start-up messages, run once after the first frame.
    void maybeShowInitError();
    void maybeShowTip();

    static constexpr int tabCount = 6;

Q_SIGNALS:
    void openSkedwire();
    void openSatMatch();
    void openAlertList();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeTitle();
    QWidget *buildPage(int index);
    QWidget *ensurePage(int index);
    void buildRemainingPages();
    void afterFirstFrame();
    void applyVisibleFlags();
    void onThemeChanged();

    int m_selected = 0;
    bool m_startupMessagesScheduled = false;
    bool m_remainingScheduled = false;
    bool m_firstFramePainted = false;
    std::unique_ptr<TipsService> m_tips;
    QWidget *m_appBar;
    QWidget *m_usageSlot;
    QLabel *m_title;
    QToolButton *m_skedwireButton;
    QToolButton *m_satMatchButton;
    QToolButton *m_alertListButton;
    QWidget *m_body;
    QStackedWidget *m_stack;
    QWidget *m_bottomBar;
    std::array<NavItemButton *, tabCount> m_navItems{};
    std::array<QWidget *, tabCount> m_pages{};
};

// Wraps the shell and shows the first-time dialog 500 ms after the first frame.
class HomeWrapper : public QWidget {
    Q_OBJECT
public:
    explicit HomeWrapper(MasterPage *child, QWidget *parent = nullptr);
    MasterPage *shell() const { return m_child; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void checkAndShowFirstTimeDialog();

    MasterPage *m_child;
    bool m_checked = false;
};
