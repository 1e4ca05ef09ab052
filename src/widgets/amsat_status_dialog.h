#pragma once

#include "models/amsat_models.h"
#include "utils/rebuild_all_descendants.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace amsat_status_dialog {

// "22:00–23:59 UTC" for slot 0 ... "0:00–1:59 UTC" for slot 11.
QString amsatCellTimeLabel(const AmsatDayCell &cell);

// The row's mode tag equals mode (both with "_" as spaces, trimmed) or one contains the other.
bool modeMatches(const AmsatRow &row, const QString &upperMode);
// Rows matching the opener's mode first, then by mode tag.
QList<AmsatRow> orderedRows(QList<AmsatRow> rows, const std::optional<QString> &mode);
// The distinct days of all the rows' cells, newest first, at most two.
QList<QDateTime> visibleDays(const QList<AmsatRow> &rows);
// The row's cells on its own two newest days.
QList<AmsatDayCell> last48hCells(const AmsatRow &row);
// "MMM d", with " (today)" or " (yesterday)" by the UTC calendar.
QString dayLabel(const QDateTime &dayUtc, const QDateTime &nowUtc);
// One report as text: "• status — call (grid)  @ HH:mm[ UTC]".
QString reportText(const AmsatReport &report, bool withUtc);
// "pelorin_amsat_<name with unsafe characters as _>_<yyyy-MM-dd_HH-mm-ss>.png".
QString shareFileName(const QString &satellite, const QDateTime &localNow);
// The colour of a cell of this kind (missing cells are drawn as empty).
QColor cellColor(std::optional<AmsatStatusKind> kind);

} // namespace amsat_status_dialog

// One report as a line of text; corrected reports are struck through.
class AmsatReportLine : public QLabel {
public:
    AmsatReportLine(const AmsatReport &report, double fontSize, const QColor &color, bool withUtc,
                    QWidget *parent = nullptr);
};

// The two-day grid: a date header, then per row its mode label and twelve
// two-hour cells per day. Drawn, with taps mapped to cells.
class AmsatGridBody : public QWidget {
public:
    using TapCallback = std::function<void(const AmsatRow &, const AmsatDayCell &)>;
    struct Entry {
        AmsatRow row;
        QList<AmsatDayCell> cells;
    };

    static constexpr int labelWidth = 56;
    static constexpr int labelGap = 6;
    static constexpr int dayWidth = 108;
    static constexpr int dayGap = 4;
    static constexpr int cellWidth = 8;
    static constexpr int cellHeight = 14;
    static constexpr double cellPad = 0.5;
    static constexpr int rowGap = 2;

    AmsatGridBody(QList<QDateTime> days, QList<Entry> entries, std::optional<AmsatDayCell> selected,
                  std::optional<QString> selectedRowId, TapCallback onTap, QColor textColor,
                  int rowLabelWidth = labelWidth, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The cell rectangle of entry row, day column, slot, in widget coordinates.
    QRectF cellRect(int row, int day, int slot) const;
    // The cell shown there (none when the slot has no cell).
    std::optional<AmsatDayCell> cellAt(int row, int day, int slot) const;
    bool isSelected(int row, int day, int slot) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int headerHeight() const;
    QRectF mirrored(QRectF r) const;

    QList<QDateTime> m_days;
    QList<Entry> m_entries;
    std::optional<AmsatDayCell> m_selected;
    std::optional<QString> m_selectedRowId;
    TapCallback m_onTap;
    QColor m_textColor;
    int m_labelWidth;
};

// The share picture of the dialog's content, laid out left to right.
class AmsatShareCard : public QWidget {
public:
    struct Content {
        QString satellite;
        QList<QDateTime> days;
        AmsatOrderedMap<QList<AmsatDayCell>> cellsByMode;
        QStringList modesWithoutReports;
        std::optional<AmsatDayCell> selectedCell;
        std::optional<QString> selectedMode;
        std::optional<QDateTime> fetchedAt;
        // False when the cell was picked in an older snapshot: shown in the detail, not outlined.
        bool outlineSelected = true;
    };

    static constexpr int cardWidth = 300;

    explicit AmsatShareCard(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
};

// The AMSAT activity of one satellite over its two newest days.
class AmsatStatusDialog : public QDialog, public Rebuildable {
    Q_OBJECT
public:
    AmsatStatusDialog(QString satellite, std::optional<QString> mode, QWidget *parent = nullptr);
    ~AmsatStatusDialog() override;

    const QString &satellite() const { return m_satellite; }
    const std::optional<QString> &mode() const { return m_mode; }

    bool sourceShown() const { return m_sourceShown; }
    bool isSharing() const { return m_sharing; }
    const std::optional<AmsatDayCell> &selectedCell() const { return m_selectedCell; }
    const std::optional<QString> &selectedRow() const { return m_selectedRow; }

    // The card the share would capture now.
    AmsatShareCard::Content shareContent() const;
    AmsatGridBody *grid() const { return m_grid; }
    QWidget *content() const { return m_content; }

    void selectCell(const AmsatRow &row, const AmsatDayCell &cell);
    void clearSelection();
    void toggleSource();
    // Makes the picture and hands it to the share sheet; nothing while one runs.
    QCoro::Task<> share();

    void rebuild() override;
    void done(int r) override;

Q_SIGNALS:
    void shareFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEmpty(const QString &text);
    QWidget *buildCellDetail();
    QWidget *buildNoReportsFooter(const QStringList &modes);
    QWidget *buildFooter();
    QWidget *buildSourceInfo();

    QString m_satellite;
    std::optional<QString> m_mode;
    bool m_sourceShown = false;
    std::optional<AmsatDayCell> m_selectedCell;
    std::optional<QString> m_selectedRow;
    // The snapshot the selection was made in: only its own cell objects show as selected.
    std::shared_ptr<const AmsatSnapshot> m_selectedIn;
    bool m_sharing = false;
    bool m_listening = true;

    QVBoxLayout *m_bodyLayout = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QToolButton> m_shareButton;
    QPointer<AmsatGridBody> m_grid;
};
