/*
 * Builds the five-view result stack and styles its texts. Each page is inserted at the index of
 * its View value, so show(view) can hand the enum straight to setCurrentIndex. The constructor
 * keeps pointers to the labels and layouts that the pages fill later. restyle reads the dark-mode
 * flag each time it runs, so it can be called again after the theme changes. The size hints follow
 * only the current view, and each switch of view asks the parent layout to read them again.
 */
#include "widgets/pass_result_stack.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/loading_satellite.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PassResultStack::PassResultStack(QWidget *parent) : QStackedWidget(parent)
{
    auto *loading = new QWidget();
    auto *loadingColumn = new QVBoxLayout(loading);
    // A stretch of 1 above and 2 below splits the free height 1:2, so the animation and its text
    // sit a third of the way down rather than in the middle.
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new LoadingSatellite(loading), 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(loading);
    m_loadingText->setObjectName(QStringLiteral("loadingText"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    m_loadingText->setWordWrap(true);
    loadingColumn->addWidget(m_loadingText);
    loadingColumn->addStretch(2);
    // The pages are inserted in enum order, so each lands at its own index; inserting one out of
    // order would shift the views after it.
    insertWidget(loadingView, loading);

    auto *message = new QWidget();
    auto *messageColumn = new QVBoxLayout(message);
    m_message = new QLabel(message);
    m_message->setObjectName(QStringLiteral("resultMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageColumn->addWidget(m_message);
    messageColumn->addStretch(1);
    insertWidget(messageView, message);

    m_geoPage = new QWidget();
    m_geoLayout = new QVBoxLayout(m_geoPage);
    m_geoLayout->setContentsMargins(0, 4, 0, 0);
    // The page starts with only this stretch; cards placed before it pack at the top.
    m_geoLayout->addStretch(1);
    insertWidget(geoView, m_geoPage);

    m_listPage = new QWidget();
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    m_summaryLayout = new QVBoxLayout();
    m_summaryLayout->setContentsMargins(0, 0, 0, 0);
    listColumn->addLayout(m_summaryLayout);
    // The cards are laid out in the page itself and scroll with it: a list
    // scrolling on its own inside the page's scroll showed about one card on
    // a small laptop screen.
    auto *listBody = new QWidget(m_listPage);
    listBody->setObjectName(QStringLiteral("passList"));
    m_listLayout = new QVBoxLayout(listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    // Keeps the cards packed at the top; the page's code inserts each card before this stretch.
    m_listLayout->addStretch(1);
    // A stretch factor of 1 gives the card list the page's spare height below the summary.
    listColumn->addWidget(listBody, 1);
    insertWidget(listView, m_listPage);

    auto *empty = new QWidget();
    auto *emptyColumn = new QVBoxLayout(empty);
    m_noData = new QLabel(empty);
    m_noData->setObjectName(QStringLiteral("noPassData"));
    m_noData->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_noData);
    emptyColumn->addStretch(1);
    insertWidget(noDataView, empty);
    // sizeHint depends on currentWidget, so without this the parent layout would keep the previous
    // view's size.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize PassResultStack::sizeHint() const
{
    const QWidget *shown = currentWidget();
    // Falls back to QStackedWidget's own hint only when no page is current.
    return shown ? shown->sizeHint() : QStackedWidget::sizeHint();
}

QSize PassResultStack::minimumSizeHint() const
{
    const QWidget *shown = currentWidget();
    return shown ? shown->minimumSizeHint() : QStackedWidget::minimumSizeHint();
}

void PassResultStack::restyle()
{
    // The colour is chosen from the dark-mode flag at the moment of the call.
    const QColor text = GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
    const QString textCss = QStringLiteral("color: %1;").arg(text.name(QColor::HexArgb));
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    m_loadingText->setFont(base.withSize(14).withWeight(QFont::Bold).font());
    m_loadingText->setStyleSheet(textCss);
    m_message->setFont(base.withSize(14).withWeight(QFont::Medium).font());
    // Warning red, darkened or lightened until it reads on the page's gradient.
    const auto ground = ThemeColors::backgroundGradient();
    m_message->setStyleSheet(QStringLiteral("color: %1;")
                                 .arg(ThemeColors::readableOn(QColor::fromRgba(0xFFE53935), {ground[0], ground[1]}).name()));
    // The no-data text is fetched again from the label table on every call, along with its font.
    m_noData->setText(globallables::tr(LabelKey::homeNoPassData));
    m_noData->setFont(base.withSize(14).withWeight(QFont::Normal).font());
    m_noData->setStyleSheet(textCss);
}

#include "moc_pass_result_stack.cpp"
