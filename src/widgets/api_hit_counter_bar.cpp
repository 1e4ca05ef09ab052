#include "widgets/api_hit_counter_bar.h"

#include "api_hit_counter.h"
#include "globaldata.h"
#include "utils/font_constants.h"

#include <QFontMetricsF>
#include <QtMath>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace api_hit_counter_bar_detail {

// The stored fraction may be newer than the notifier's start value of this run.
QCoro::Task<> loadStoredFraction(QPointer<ApiHitCounterBar> bar)
{
    try {
        const double fraction = co_await ApiHitCounter::getHitPercentage();
        if (bar)
            ApiHitCounter::percentageNotifier().setValue(fraction);
    } catch (const std::exception &) {
        // The bar keeps the run's value; the next counted request updates it.
    }
}

const QString &caption()
{
    static const QString text = QStringLiteral("API Hits");
    return text;
}

} // namespace api_hit_counter_bar_detail

ApiHitCounterBar::ApiHitCounterBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The context object removes the connection when the bar is destroyed.
    connect(&ApiHitCounter::percentageNotifier(), &ChangeNotifier::changed, this, [this] { update(); });
    api_hit_counter_bar_detail::loadStoredFraction(this);
}

QColor ApiHitCounterBar::fillColorFor(double fraction)
{
    if (fraction >= ApiHitCounter::barLimitFraction)
        return QColor::fromRgba(0xFFF44336);
    if (fraction >= ApiHitCounter::barWarningFraction)
        return QColor::fromRgba(0xFFFF9800);
    return QColor::fromRgba(0xFF4CAF50);
}

double ApiHitCounterBar::fraction() const
{
    return std::clamp(ApiHitCounter::percentageNotifier().value(), 0.0, 1.0);
}

QFont ApiHitCounterBar::captionFont() const
{
    // The application's faces, as every other caption of the bar; a fixed size.
    QFont f = FontConstants::tarn_GlobalFontStyle().font();
    f.setPixelSize(captionPixelSize);
    f.setBold(true);
    return f;
}

int ApiHitCounterBar::captionHeight() const
{
    return qCeil(QFontMetricsF(captionFont()).height());
}

QSize ApiHitCounterBar::sizeHint() const
{
    const QFontMetricsF fm(captionFont());
    const int w = std::max(trackWidth, qCeil(fm.horizontalAdvance(api_hit_counter_bar_detail::caption())));
    return QSize(w, topSpace + captionHeight() + captionSpace + trackHeight);
}

QSize ApiHitCounterBar::minimumSizeHint() const
{
    return QSize(trackWidth, topSpace + captionHeight() + captionSpace + trackHeight);
}

void ApiHitCounterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const qreal capH = captionHeight();
    const qreal columnH = topSpace + capH + captionSpace + trackHeight;
    const qreal top = std::max<qreal>(0, (height() - columnH) / 2.0) + topSpace;

    // Caption on one line, scaled down (never up) to fit the slot's width.
    const QString &text = api_hit_counter_bar_detail::caption();
    const QFont f = captionFont();
    const qreal textW = QFontMetricsF(f).horizontalAdvance(text);
    const qreal scale = textW > width() && textW > 0 ? width() / textW : 1.0;
    p.save();
    p.setFont(f);
    // Soft white on the dark bar; on the light blue bar white cannot be read,
    // so the caption takes the navy of the bar's icons.
    QColor captionColor(Qt::white);
    captionColor.setAlphaF(0.7);
    if (!GlobalData::darkModeEnabled)
        captionColor = QColor::fromRgba(0xFF0D2B45);
    p.setPen(captionColor);
    p.translate(width() / 2.0, top + capH / 2.0);
    p.scale(scale, scale);
    p.drawText(QRectF(-textW / 2.0, -capH / 2.0, textW, capH), Qt::AlignCenter, text);
    p.restore();

    const QRectF track((width() - trackWidth) / 2.0, top + capH + captionSpace, trackWidth, trackHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, trackRadius, trackRadius);
    QColor trackColor(Qt::white);
    trackColor.setAlphaF(0.3);
    p.fillPath(trackPath, trackColor);

    const double frac = fraction();
    if (frac > 0) {
        p.setClipPath(trackPath);
        QPainterPath fill;
        fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * frac, track.height()), trackRadius, trackRadius);
        p.fillPath(fill, fillColorFor(frac));
    }
}

#include "moc_api_hit_counter_bar.cpp"
