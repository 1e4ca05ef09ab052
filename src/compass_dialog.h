#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

class QVBoxLayout;

// One line of text runs of their own font and colour, cut with an ellipsis
// when it does not fit. Starts on the leading side, or centred.
class CompassTextLine : public QWidget {
public:
    struct Run {
        QString text;
        QFont font;
        QColor color;
    };

    CompassTextLine(QList<Run> runs, bool centred, QWidget *parent = nullptr);

    const QList<Run> &runs() const { return m_runs; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Run> m_runs;
    bool m_centred;
};

// A round 28 px icon button on a faint disc of its colour; grey icon while greyed.
class CompassRoundButton : public QAbstractButton {
public:
    CompassRoundButton(char16_t glyph, QColor color, QWidget *parent = nullptr);

    void setGreyed(bool greyed);
    bool isGreyed() const { return m_greyed; }
    QColor iconColor() const;

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_glyph;
    QColor m_color;
    bool m_greyed = false;
};

// The sky plot of one pass in a modal dialog, with its save and share buttons.
// samples is the pass track as in the pass record: a JSON list whose elements
// are lists beginning with azimuth and elevation in degrees.
class CompassDialog : public QDialog, public Rebuildable {
    Q_OBJECT
public:
    static constexpr qint64 captureDelayMs = 100;
    static constexpr double capturePixelRatio = 2.0;
    static constexpr qint64 snackDurationMs = 2000;
    static constexpr int exportWidth = 400;
    // Where the export picture lies: laid out and painted, never on screen.
    static constexpr int exportOffset = -10000;

    CompassDialog(std::optional<double> aosAzimuth, std::optional<double> losAzimuth,
                  std::optional<double> maxElevation, std::optional<nlohmann::ordered_json> samples,
                  QString satellite, std::optional<QDateTime> start, QString grid, QWidget *parent = nullptr);
    ~CompassDialog() override;

    const QString &satellite() const { return m_satellite; }
    const std::optional<QDateTime> &start() const { return m_start; }
    const QString &grid() const { return m_grid; }
    bool isBusy() const { return m_busy; }
    // The off-screen picture that save and share capture.
    QWidget *exportWidget() const { return m_export; }

    // "dd/MM/yyyy - HH:mm" of the start as given (local); empty without one.
    static QString _formatDateTimeLocal(const std::optional<QDateTime> &start);
    // "dd/MM/yyyy - HH:mm UTC" of the start in UTC; empty without one.
    static QString _formatDateTimeUTC(const std::optional<QDateTime> &start);
    // The satellite name as a file name part: "(" and ")" dropped, white space
    // runs as "_", no trailing "_", and nothing that could leave the folder.
    static QString fileStem(const QString &satellite);
    // "pelorin_compass_<stem>_<yyyyMMdd_HHmmss>" of the local time given.
    static QString exportBaseName(const QString &satellite, const QDateTime &localNow);
    // The share sheet's subject: "<satellite> Pass - <UTC date text>".
    QString shareSubject() const;

    // Shares the picture through the platform's share sheet; nothing while busy.
    QCoro::Task<> _shareImage();
    // Saves the picture where the operator chooses; nothing while busy.
    QCoro::Task<> _downloadImage();
    // Waits for the export picture to settle and renders it to PNG; none on failure.
    QCoro::Task<std::optional<QByteArray>> _captureExportWidget();
    // Marks the dialog busy and captures the picture; none, with busy cleared
    // again, when the dialog closed meanwhile or the capture failed (then said).
    QCoro::Task<std::optional<QByteArray>> captureForExport();
    void snackError(const std::exception &e);

    void rebuild() override;
    void done(int r) override;

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    bool isOpen() const { return !m_closed; }
    void setBusy(bool busy);
    void snack(const QString &message);

    QWidget *buildBody();
    QWidget *_buildExportWidget();
    QWidget *_buildMasterTxRxRow(int sideMargin = 0);
    CompassTextLine *_gridDateLine(bool utc);
    QWidget *_buildServicesStack();
    CompassTextLine *_labelValue(const QString &label, const QString &value, bool centred);
    QWidget *buildPlot(int discSide, int margin);

    std::optional<double> m_aos;
    std::optional<double> m_los;
    std::optional<double> m_maxEl;
    std::optional<nlohmann::ordered_json> m_samples;
    QString m_satellite;
    std::optional<QDateTime> m_start;
    QString m_grid;

    bool m_busy = false;
    bool m_closed = false;

    QVBoxLayout *m_outer = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_export;
    QPointer<CompassRoundButton> m_saveButton;
    QPointer<CompassRoundButton> m_shareButton;
};
