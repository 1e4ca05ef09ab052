/*
 * Shows a page's title as a bold heading at the top centre of an otherwise empty page. The title
 * callback, font scale, dark mode and language direction are all read again on each rebuild, so
 * the page follows them after a settings change.
 */
#include "widgets/placeholder_page.h"

#include "globaldata.h"
#include "globallables.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(std::function<QString()> title, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_label(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
    m_label->setObjectName(QStringLiteral("placeholderTitle"));
    // Run once here so the label has its text and style before it is first shown.
    rebuild();
}

void PlaceholderPage::rebuild()
{
    m_label->setText(m_title());
    QFont f = m_label->font();
    f.setBold(true);
    f.setPointSizeF(16 * GlobalData::fontScale);
    m_label->setFont(f);
    m_label->setStyleSheet(GlobalData::darkModeEnabled ? QStringLiteral("color: white;") : QStringLiteral("color: #0D2B45;"));
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
}

QString PlaceholderPage::title() const
{
    return m_title();
}

#include "moc_placeholder_page.cpp"
