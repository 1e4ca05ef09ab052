/*
 * Shows the release history as a scrolling column of expandable cards, one per release in the
 * order release_notes::load returns them. The page is built at once with a spinner, and the notes
 * are read on the first pass of the event loop after construction. load() then stores the releases
 * or the error and builds the body again. Every build, including rebuild() after a theme or font
 * change, throws the previous body away and makes a new one, carrying over which cards were open
 * by their position.
 */
#include "version_history_page.h"

#include "globaldata.h"
#include "widgets/background.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

ReleaseCard::ReleaseCard(const Release &release, bool initiallyExpanded, QWidget *parent)
    : ExpandableCard(
          [&] {
              // The head is built inside an immediately called lambda because the base constructor
              // needs finished widgets. The title, date and headline read fontScale and the text
              // colours at this moment, so only a rebuild picks up new values.
              auto *head = new QWidget;
              auto *col = new QVBoxLayout(head);
              col->setContentsMargins(0, 0, 0, 0);
              col->setSpacing(2);
              auto *row = new QHBoxLayout;
              row->setSpacing(8);
              auto *title = new QLabel(titleFor(release));
              title->setObjectName(QStringLiteral("releaseTitle"));
              QFont tf = title->font();
              tf.setBold(true);
              tf.setPointSizeF(11 * GlobalData::fontScale);
              title->setFont(tf);
              title->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
              auto *date = new QLabel(formatDate(release.date));
              date->setObjectName(QStringLiteral("releaseDate"));
              QFont df = date->font();
              df.setPointSizeF(9 * GlobalData::fontScale);
              date->setFont(df);
              date->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::mutedColor().name()));
              row->addWidget(title, 1);
              row->addWidget(date, 0);
              col->addLayout(row);
              const QString line = headline(release.whatsNew);
              if (!line.isEmpty()) {
                  auto *summary = new QLabel;
                  summary->setObjectName(QStringLiteral("releaseHeadline"));
                  QFont sf = summary->font();
                  sf.setItalic(true);
                  sf.setPointSizeF(9 * GlobalData::fontScale);
                  summary->setFont(sf);
                  summary->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::mutedColor().name()));
                  // The headline is cut to 560 px with an ellipsis and kept whole in the tooltip.
                  // The minimum width of 1 lets the card narrow past the elided text.
                  summary->setText(QFontMetrics(sf).elidedText(line, Qt::ElideRight, 560));
                  summary->setToolTip(line);
                  summary->setMinimumWidth(1);
                  col->addWidget(summary);
              }
              return head;
          }(),
          [&] {
              // An empty notes string gets a placeholder, so an expanded card is never blank.
              // Plain text format means characters in the notes that look like markup are shown as
              // typed.
              auto *notes = new QLabel(release.whatsNew.isEmpty() ? QStringLiteral("(no release notes for this version)")
                                                                  : release.whatsNew);
              notes->setObjectName(QStringLiteral("releaseNotes"));
              notes->setWordWrap(true);
              notes->setTextFormat(Qt::PlainText);
              notes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
              notes->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
              return notes;
          }(),
          initiallyExpanded, parent)
{
}

QString ReleaseCard::titleFor(const Release &release)
{
    // For version "2.1" and build "57" the title is "v2.1  (build 57)". A missing or empty build
    // leaves just "v2.1".
    QString t = QStringLiteral("v") + release.version;
    if (release.build && !release.build->isEmpty())
        t += QStringLiteral("  (build %1)").arg(*release.build);
    return t;
}

VersionHistoryPage::VersionHistoryPage(QString path, QWidget *parent)
    : QWidget(parent), m_path(std::move(path)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Release notes are written in English and read left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    setProperty("keepsLeftToRight", true);
    // This first build runs while m_loading is still true, so the page shows the spinner until
    // load() runs.
    showBody();
    QPointer<VersionHistoryPage> self(this);
    // Reading is deferred to the event loop so the constructor returns with the spinner already in
    // place. The QPointer drops the call if the page is gone by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

void VersionHistoryPage::load()
{
    // Loading ends here whatever the result. Because showBody() checks the error before the list,
    // a stored error is shown even if some releases were read.
    auto reading = release_notes::load(m_path);
    m_releases = std::move(reading.releases);
    m_error = std::move(reading.error);
    m_loading = false;
    showBody();
}

QList<ReleaseCard *> VersionHistoryPage::cards() const
{
    return findChildren<ReleaseCard *>();
}

void VersionHistoryPage::rebuild()
{
    // A rebuild is just a fresh body: labels read colours and the font scale only while they are
    // being built.
    showBody();
}

void VersionHistoryPage::showBody()
{
    // A rebuild keeps which cards the operator opened.
    QList<bool> expanded;
    // Open states are read from the old body's cards before it is detached, in the order
    // findChildren returns them. They are matched to the new cards by index, not by version.
    for (ReleaseCard *card : cards())
        expanded.append(card->isExpanded());
    if (m_body) {
        m_body->hide();
        // Detaching removes the old body from this page's children at once, so cards() sees only
        // the new cards. deleteLater keeps the old body alive until control returns to the event
        // loop.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    auto centred = [&](const QString &text) {
        auto *label = new QLabel(text, content);
        label->setObjectName(QStringLiteral("historyMessage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
        col->addStretch(1);
        col->addWidget(label);
        col->addStretch(1);
    };
    // The branches are checked in this order. A stored error therefore hides any releases, and the
    // empty message appears only after a successful read of zero releases.
    if (m_loading) {
        col->addStretch(1);
        col->addWidget(info_page_parts::spinner(content), 0, Qt::AlignCenter);
        col->addStretch(1);
    } else if (m_error) {
        centred(QStringLiteral("Failed to load release history.\n\n") + *m_error);
    } else if (m_releases.empty()) {
        centred(QStringLiteral("No release history available."));
    } else {
        for (std::size_t i = 0; i < m_releases.size(); ++i)
            col->addWidget(new ReleaseCard(m_releases[i],
                                           i < std::size_t(expanded.size()) ? expanded[qsizetype(i)] : i == 0, content));
        col->addStretch(1);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    // The viewport and the content both stop filling their background, so the Background widget
    // wrapped around the scroll area shows through.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *bg = new Background(scroll, this);
    m_layout->addWidget(bg);
    // m_body records the wrapper so that the next build can remove it.
    m_body = bg;
}

#include "moc_version_history_page.cpp"
