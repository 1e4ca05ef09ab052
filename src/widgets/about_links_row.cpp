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
    const qreal wanted = (m_naturalWidth <= 0 || width >= m_naturalWidth)
        ? 10.0
        : std::max<qreal>(4.0, 10.0 * width / m_naturalWidth);
    if (qFuzzyCompare(wanted, m_pointSize))
        return;
    m_pointSize = wanted;
    for (InfoLink *l : m_links)
        l->restyle(wanted);
}

namespace about_links_row {

void openPrivacyPolicy(QWidget *context)
{
    QPointer<QWidget> guard(context);
    const auto path = privacy_policy::writeToDocuments();
    const QString where = path.value_or(privacy_policy::assetPath);
    bool opened = false;
    try {
        if (path) {
            const QUrl url = QUrl::fromLocalFile(*path);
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
