/*
 * Lays out rows of clickable links and, when the space is narrower than the rows need, shrinks the
 * font of every link together, between 10 and 4 points. The constructor styles all links at 10
 * points and records that natural width for sizeHint. Each resize calls fit(), which measures the
 * widest row, estimates a point size and steps down until the row fits. openPrivacyPolicy writes
 * the policy to a file and tries to open it; when that fails, it shows a warning that names where
 * the policy is.
 */
#include "widgets/about_links_row.h"

#include "globallables.h"
#include "label_key.h"
#include "platform/url_launcher.h"
#include "services/privacy_policy.h"
#include "widgets/app_snackbar.h"
#include "widgets/info_page_parts.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

AboutLinksRow::AboutLinksRow(std::vector<std::vector<AboutLink>> rows, QWidget *parent)
    : QWidget(parent), m_rows(std::move(rows))
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    for (const auto &row : m_rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        for (const AboutLink &link : row) {
            auto *label = new InfoLink(link.label, this);
            label->setObjectName(QStringLiteral("aboutLink"));
            // The callback is captured by value, so the slot does not depend on m_rows. An empty
            // std::function is skipped.
            connect(label, &InfoLink::activated, this, [tap = link.onTap] {
                if (tap)
                    tap();
            });
            line->addWidget(label);
            m_links.append(label);
        }
        line->addStretch(1);
        col->addLayout(line);
    }
    for (InfoLink *l : m_links)
        l->restyle(10);
    // Measured once at the full 10 points, so sizeHint keeps asking for the unshrunk width even
    // after fit() has made the text smaller.
    m_naturalWidth = QWidget::sizeHint().width();
}

QList<InfoLink *> AboutLinksRow::links() const
{
    return m_links;
}

QSize AboutLinksRow::minimumSizeHint() const
{
    // Any width: the block shrinks instead of pushing its neighbours.
    return QSize(0, QWidget::minimumSizeHint().height());
}

QSize AboutLinksRow::sizeHint() const
{
    return QSize(m_naturalWidth, QWidget::sizeHint().height());
}

void AboutLinksRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fit(event->size().width());
}

void AboutLinksRow::fit(int width)
{
    // Only the text shares the shrink (the gaps between links keep their size),
    // and text does not scale exactly with its point size: estimate from the
    // width now, then step down until the widest row fits.
    const int gaps = rowWidth(true);
    const int now = rowWidth(false);
    qreal size = m_pointSize;
    if (now > width || size < 10.0) {
        // For example, at 10 pt with 24 px of gaps, a widest row of 400 px and 300 px to fill, the
        // estimate is 10 × 276 / 376 ≈ 7.34 pt. The estimate also runs when the size is already
        // below 10, which lets the text grow back once the space widens. The clamp keeps the
        // result between 4 and 10.
        size = std::clamp<qreal>(size * (width - gaps) / std::max(1, now - gaps), 4.0, 10.0);
        apply(size);
    }
    // The loop corrects the estimate in 0.25 pt steps. At 4 pt it stops even if the row still
    // overflows.
    while (size > 4.0 && rowWidth(false) > width) {
        size = std::max<qreal>(4.0, size - 0.25);
        apply(size);
    }
}

int AboutLinksRow::rowWidth(bool gapsOnly) const
{
    // From the links' own hints: the layout's cached hint lags behind a font change.
    int widest = 0;
    int i = 0;
    for (const auto &row : m_rows) {
        // m_links is flat, in the same order as m_rows, so i keeps running across rows. Each gap
        // counts 12 px, the spacing set on every line.
        int sum = row.size() > 1 ? int(row.size() - 1) * 12 : 0;
        for (std::size_t k = 0; k < row.size() && i < m_links.size(); ++k, ++i)
            sum += gapsOnly ? 0 : m_links[i]->sizeHint().width();
        widest = std::max(widest, sum);
    }
    return widest;
}

void AboutLinksRow::apply(qreal pointSize)
{
    // An unchanged size is skipped, so a resize does not restyle every link.
    if (qFuzzyCompare(pointSize, m_pointSize))
        return;
    m_pointSize = pointSize;
    for (InfoLink *l : m_links)
        l->restyle(pointSize);
}

namespace about_links_row {

void openPrivacyPolicy(QWidget *context)
{
    // The warning at the end is shown only if the context widget still exists after the file write
    // and the launch attempt.
    QPointer<QWidget> guard(context);
    const auto path = privacy_policy::writeToDocuments();
    const QString where = path.value_or(privacy_policy::assetPath);
    bool opened = false;
    try {
        if (path) {
            const QUrl url = QUrl::fromLocalFile(*path);
            // A launch is tried only for a file that was written. A failed check, a failed launch
            // and an exception all end as not opened.
            opened = url_launcher::canLaunch(url) && url_launcher::launch(url);
        }
    } catch (const std::exception &) {
        opened = false;
    }
    if (!opened && guard)
        AppSnackBar::warn(guard, globallables::tr(LabelKey::aboutPrivacyPolicyNoBrowser).replace(QStringLiteral("{url}"), where),
                          6000);
}

} // namespace about_links_row

#include "moc_about_links_row.cpp"
