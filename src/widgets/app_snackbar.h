#pragma once

#include "platform/clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QGraphicsOpacityEffect;

enum class AppSnackTone { info, success, warn };

// An action button on a bar: its label, what a tap does, and the caller's colours.
struct AppSnackAction {
    QString label;
    std::function<void()> onPressed;
    QColor textColor = QColor(Qt::white);
    QColor backgroundColor = QColor(Qt::transparent);
};

// The drawn tone icon: i in a circle, a check in a circle, or a warning triangle.
class AppSnackIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppSnackIcon(AppSnackTone tone, QWidget *parent = nullptr);
    AppSnackTone tone() const { return m_tone; }
    static QColor colorFor(AppSnackTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppSnackTone m_tone;
};

// One floating bar: rounded translucent black, tone icon, wrapped message and
// an optional action. Its direction is fixed when it is built.
class AppSnackBarView : public QWidget {
    Q_OBJECT
public:
    AppSnackBarView(const QString &message, std::optional<AppSnackTone> tone,
                    const std::optional<AppSnackAction> &action, QWidget *parent);

    QString message() const;
    std::optional<AppSnackTone> tone() const { return m_tone; }
    AppSnackIcon *icon() const { return m_icon; }
    QLabel *messageLabel() const { return m_label; }
    QPushButton *actionButton() const { return m_action; }
    // A bar of its own colour (the shell's start-up banner); the tone bars keep the default.
    void setBackground(const QColor &color);
    QColor background() const { return m_background; }

Q_SIGNALS:
    void actionPressed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Pointer input that no control of the bar takes goes on to what lies under it.
    bool passThrough(QEvent *event);

    std::optional<AppSnackTone> m_tone;
    QPointer<QWidget> m_pressTarget;
    AppSnackIcon *m_icon = nullptr;
    QLabel *m_label = nullptr;
    QPushButton *m_action = nullptr;
    QColor m_background = QColor::fromRgba(0xDD000000);
};

// Shows bars over one widget (usually the main window), one at a time. A new
// bar first hides the one showing; bars asked for while that one fades out
// wait their turn in order.
class AppSnackBarHost : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultDurationMs = 3000;
    static constexpr qint64 hideTransitionMs = 200;

    // The host of widget, made on first call; it lives as long as the widget.
    static AppSnackBarHost *install(QWidget *widget);
    // The host on context or its nearest ancestor, or nullptr.
    static AppSnackBarHost *nearest(const QWidget *context);

    void enqueue(const QString &message, std::optional<AppSnackTone> tone,
                 std::optional<AppSnackAction> action, qint64 durationMs,
                 std::optional<QColor> background = std::nullopt);
    // Starts hiding the bar showing now, whatever time it had left.
    void hideCurrent();

    QWidget *hostWidget() const;
    AppSnackBarView *currentBar() const { return m_current; }
    bool isHiding() const { return m_hiding; }
    std::size_t queuedCount() const { return m_queue.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Request {
        QString message;
        std::optional<AppSnackTone> tone;
        std::optional<AppSnackAction> action;
        qint64 durationMs;
        std::optional<QColor> background;
    };

    explicit AppSnackBarHost(QWidget *widget);
    void showNext();
    void finishHide();
    void placeBar();

    std::deque<Request> m_queue;
    QPointer<AppSnackBarView> m_current;
    QGraphicsOpacityEffect *m_fade = nullptr;
    bool m_hiding = false;
    qint64 m_hideStartMs = 0;
    ClockTimer m_durationTimer{this};
    ClockTimer m_hideTimer{this};
    ClockTimer m_fadeTimer{this};
};

// The usual way pages tell the operator something briefly.
class AppSnackBar {
public:
    AppSnackBar() = delete;

    static void show(const QWidget *context, const QString &message, qint64 durationMs,
                     std::optional<AppSnackTone> tone, std::optional<AppSnackAction> action = std::nullopt);
    static void showOn(AppSnackBarHost *host, const QString &message, std::optional<AppSnackTone> tone,
                       std::optional<AppSnackAction> action = std::nullopt,
                       qint64 durationMs = AppSnackBarHost::defaultDurationMs);
    // A bar without tone icon in white text on the given colour.
    static void showColoured(AppSnackBarHost *host, const QString &message, const QColor &background, qint64 durationMs);
    static void info(const QWidget *context, const QString &message,
                     qint64 durationMs = AppSnackBarHost::defaultDurationMs);
    static void success(const QWidget *context, const QString &message);
    static void warn(const QWidget *context, const QString &message,
                     qint64 durationMs = AppSnackBarHost::defaultDurationMs,
                     std::optional<AppSnackAction> action = std::nullopt);
    // The tone picked from the message's words (`auto` is a C++ keyword).
    static void autoTone(const QWidget *context, const QString &message,
                         qint64 durationMs = AppSnackBarHost::defaultDurationMs);

    static AppSnackTone toneFor(const QString &message);
};
