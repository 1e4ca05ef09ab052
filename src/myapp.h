#pragma once

#include <QMainWindow>
#include <QPointer>

class QShortcut;
class QStackedWidget;
class MasterPage;
class HomeWrapper;

// The root view: the window that holds the shell and the pages pushed over it,
// follows theme and language changes, and ends running passes before the exit.
class MyApp : public QMainWindow {
    Q_OBJECT
public:
    MyApp();
    ~MyApp() override;

    static MyApp *instance();

    MasterPage *shell() const { return m_shell; }
    // Pushes a page over the shell with a back button; the page is deleted when popped.
    void push(QWidget *page, const QString &title);
    void pop();
    int depth() const;

    // Time allowed for the rig and rotator passes to end, and a pending settings save to finish, at exit.
    static constexpr int exitGraceMs = 3000;
    // The size the window opens at when the screen's work area has room for it.
    static constexpr QSize firstWindowSize{1100, 780};

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onThemeChanged();
    void applyTheme();
    void didRequestAppExit();
    void updateBackKeys();

    QStackedWidget *m_navigator;
    HomeWrapper *m_home;
    MasterPage *m_shell;
    QShortcut *m_escapeKey;
    QShortcut *m_altLeftKey;
    QString m_builtLanguage;
    bool m_builtDark;
    double m_builtFontScale;
    bool m_exitStarted = false;
    bool m_exitReady = false;
    bool m_heavyStarted = false;
};
