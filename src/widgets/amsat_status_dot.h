#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// How one status is drawn.
struct DotVisual {
    QColor fill;
    QColor border;
    QColor halo;
    QString glyph;
    QColor glyphColor;
    std::optional<QString> badgeText;
    QColor badgeColor;
    QString tooltip;
};

namespace amsat_status_dot {

// The visual for the satellite from the status service's current state.
DotVisual visualFor(const QString &satellite);

// Draws the whole mark (halo box, core, badge) with the inner square of side
// innerSide at (margin, margin).
void paintMark(QPainter &painter, const DotVisual &visual, double innerSide, double coreDiameter);

inline constexpr int margin = 3;

} // namespace amsat_status_dot

// The round core of the mark.
struct DotCore {
    double diameter;
    QColor fill;
    QColor border;
    QString glyph;
    QColor glyphColor;
    void paint(QPainter &painter, QPointF centre) const;
};

// The small badge at the mark's top right.
struct OverlayBadge {
    QString text;
    QColor color;
    static constexpr double diameter = 10;
    void paint(QPainter &painter, QRectF box) const;
};

// Empty: the mark reads everything from the status service.
struct AmsatStatusDotState {};

// The live mark: follows the status service, explains itself in a tooltip and
// opens the activity dialog when tapped.
class AmsatStatusDot : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    static constexpr int innerSide = 16;
    static constexpr int coreDiameter = 12;

    AmsatStatusDot(QString satellite, std::optional<QString> mode, QWidget *parent = nullptr);

    const QString &satellite() const { return m_satellite; }
    const std::optional<QString> &mode() const { return m_mode; }
    const DotVisual &visual() const { return m_visual; }

    void rebuild() override;

Q_SIGNALS:
    // Emitted when a tap opened the dialog (the dialog is already shown).
    void dialogOpened(QDialog *dialog);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool hitsBox(QPointF pos) const;

    QString m_satellite;
    std::optional<QString> m_mode;
    DotVisual m_visual;
    AmsatStatusDotState m_state;
    bool m_pressed = false;
};

// The still mark of exported pictures: the state at the moment it is built,
// no tooltip, no tap, no updates.
class AmsatStatusDotStatic : public QWidget {
public:
    static constexpr int innerSide = 18;
    static constexpr int coreDiameter = 14;

    explicit AmsatStatusDotStatic(QString satellite, QWidget *parent = nullptr);

    const DotVisual &visual() const { return m_visual; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DotVisual m_visual;
};
