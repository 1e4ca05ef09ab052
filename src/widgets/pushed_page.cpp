#include "widgets/pushed_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/theme_colors.h"
#include "widgets/app_bar_actions.h"
#include "widgets/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

PushedPage::PushedPage(QWidget *page, QString title, QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_page(page)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("pushedPageBar"));
    m_bar->setAutoFillBackground(true);
    m_bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(8, 0, 8, 0);
    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setText(QString(QChar(material_icons::arrowBack)));
    m_back->setFont(material_icons::font(24));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_label = new QLabel(m_title, m_bar);
    row->addWidget(m_back);
    row->addWidget(m_label, 1);
    if (auto *provider = dynamic_cast<AppBarActions *>(page)) {
        if ((m_actions = provider->takeAppBarActions())) {
            row->addWidget(m_actions);
            // A page keeps its actions hidden until a bar takes them: unpushed, they
            // would sit over its own content.
            m_actions->show();
        }
    }
    layout->addWidget(m_bar);
    m_bar->setVisible(!page->property(drawsOwnHeader).toBool());
    layout->addWidget(page, 1);
    connect(m_back, &QToolButton::clicked, this, &PushedPage::backRequested);
    rebuild();
}

void PushedPage::rebuild()
{
    QPalette pal = m_bar->palette();
    pal.setColor(QPalette::Window, ThemeColors::appBarColor());
    m_bar->setPalette(pal);
    m_back->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    QFont f = m_label->font();
    f.setBold(true);
    f.setPixelSize(qRound(19 * GlobalData::fontScale));
    m_label->setFont(f);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    // A page laid out left to right in every language has its bar follow it.
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode)
                     && !(m_page && m_page->property(keepsLeftToRight).toBool());
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Back points towards the edge it sits on; the title, whatever script it is
    // in, starts beside it (a label would align by its own text's direction).
    m_back->setText(QString(QChar(rtl ? material_icons::arrowForward : material_icons::arrowBack)));
    m_label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
}

#include "moc_pushed_page.cpp"
