/*
 * Builds the about page lazily: nothing is created until the widget first shows, and rebuild()
 * replaces the whole content tree only once it exists, reading the language code and colours
 * afresh each time. build() assembles a header of round icon, title, version and a row of links
 * that push other pages through the application instance, and a scrolling body of intro paragraph,
 * two-column feature list, credits and signature. The result is wrapped in a Background, which
 * becomes m_content in the page's own layout. Right-to-left languages flip the layout direction
 * and send wrapped texts through rich-text paragraphs, a choice the helpers in the anonymous
 * namespace carry out.
 */
#include "aboutpage.h"

#include "app_assets.h"
#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "myapp.h"
#include "notices_page.h"
#include "support_page.h"
#include "user_manual_page.h"
#include "version_history_page.h"
#include "widgets/about_links_row.h"
#include "widgets/background.h"
#include "widgets/info_page_parts.h"
#include "widgets/leading_edge.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Draws the app icon at device ratio 2 and clips it to a circle: radius 24 gives a 48 by 48
// logical pixmap held as 96 by 96 device pixels.
QPixmap circularIcon(int radius)
{
    const int size = radius * 2;
    const qreal dpr = 2.0;
    QPixmap src = app_assets::pixmap(app_assets::appIcon, size, dpr);
    QPixmap out(qRound(size * dpr), qRound(size * dpr));
    // A transparent fill keeps the corners outside the ellipse empty.
    out.fill(Qt::transparent);
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    p.setClipPath(clip);
    p.drawPixmap(0, 0, src);
    return out;
}

Qt::Alignment leadingEdge(bool rtl)
{
    return leading_edge::alignment(rtl ? Qt::RightToLeft : Qt::LeftToRight);
}

// Wrapped plain text set right to left leaves every line but the last a space
// short of the edge, and a line opening with a Latin word would read left to
// right; a right-to-left rich-text paragraph has neither fault.
void setWrappedText(QLabel *label, const QString &text, bool rtl, int firstLineIndent)
{
    // Left to right, the first-line indent is approximated by one space per four pixels: 28 gives
    // 7 spaces, 0 gives none.
    if (!rtl) {
        label->setText(QString(firstLineIndent / 4, QLatin1Char(' ')) + text);
        return;
    }
    // The text is escaped so markup characters in a translation show as written, and the indent
    // becomes a CSS text-indent in pixels.
    label->setTextFormat(Qt::RichText);
    label->setText(QStringLiteral("<p dir=\"rtl\" align=\"right\" style=\"margin: 0; text-indent: %1px\">%2</p>")
                       .arg(QString::number(firstLineIndent), text.toHtmlEscaped()));
}

// A bold, word-wrapped body paragraph in the text colour with a 28-pixel first-line indent, owned
// by the given parent.
QLabel *paragraph(const QString &text, bool rtl, QWidget *parent)
{
    auto *l = new QLabel(parent);
    setWrappedText(l, text, rtl, 28);
    l->setWordWrap(true);
    // Justifying a right-to-left line that holds Latin words piles all the
    // stretch into one gap beside them, so those lines are set ragged.
    l->setAlignment((rtl ? leadingEdge(rtl) : Qt::Alignment(Qt::AlignJustify)) | Qt::AlignTop);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
    return l;
}

} // namespace

// Only the edge-to-edge outer layout is made here; the content waits for the first show.
AboutPage::AboutPage(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void AboutPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows keep the tree already built; only rebuild() replaces it.
    if (m_content)
        return;
    build();
    // Shown and laid out now, so the first frame already has it in place.
    m_content->show();
    m_layout->activate();
}

QString AboutPage::signatureText()
{
    return QStringLiteral("Made by the Pelorin team for the amateur satellite community.\n"
                          "Pelorin — satellite operating for radio amateurs");
}

// Pushes the page with its title onto the application; with no application instance nothing owns
// the page, so it is deleted later instead.
void AboutPage::openPage(QWidget *page, const QString &title)
{
    if (MyApp *app = MyApp::instance())
        app->push(page, title);
    else
        page->deleteLater();
}

QList<QLabel *> AboutPage::featureColumn(int column) const
{
    QList<QLabel *> out;
    // Lines are found by object name, featureLine0 or featureLine1, so any other column number
    // yields an empty list.
    for (QLabel *l : findChildren<QLabel *>(QStringLiteral("featureLine%1").arg(column)))
        out.append(l);
    return out;
}

void AboutPage::rebuild()
{
    // A page not shown yet reads the language and colours when it first shows.
    if (m_content)
        build();
}

void AboutPage::build()
{
    // The old tree is hidden and unparented at once so it leaves the page before the new one goes
    // in, while deleteLater defers its deletion to the event loop.
    if (m_content) {
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // Language and colours are read on each build, which is how rebuild() picks up a change to
    // either.
    const QString lang = GlobalData::languageCode;
    const bool rtl = globallables::isRtlLang(lang);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QString text = info_page_parts::textColor().name();
    const QString muted = info_page_parts::mutedColor().name();

    auto *root = new QWidget;
    auto *col = new QVBoxLayout(root);
    col->setContentsMargins(16, 16, 16, 5);
    col->setSpacing(0);

    // Header: icon, name, version and the links.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel(root);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(circularIcon(24));
    // The 52-pixel box leaves room around the 48-pixel round icon for the one-pixel border.
    icon->setFixedSize(52, 52);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("#aboutIcon { border: 1px solid %1; border-radius: 12px; }").arg(muted));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *title = new QLabel(globallables::tr(LabelKey::appTitle), root);
    title->setObjectName(QStringLiteral("aboutTitle"));
    QFont tf = title->font();
    tf.setBold(true);
    // Title and version sizes follow the global font scale: at 1.5 the title is 24 points and the
    // version 13.5.
    tf.setPointSizeF(16 * GlobalData::fontScale);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    title->setAlignment(leadingEdge(rtl) | Qt::AlignVCenter);
    auto *version = new QLabel(QStringLiteral("Version: 6.0.0 +60"), root);
    version->setObjectName(QStringLiteral("aboutVersion"));
    QFont vf = version->font();
    vf.setPointSizeF(9 * GlobalData::fontScale);
    version->setFont(vf);
    version->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    version->setAlignment(leadingEdge(rtl) | Qt::AlignVCenter);
    names->addWidget(title);
    names->addWidget(version);
    names->addSpacing(4);
    // The privacy link's action needs this page, so it holds a guarded pointer and does nothing
    // once the page is gone; the other links open free-standing pages and capture nothing.
    QPointer<AboutPage> self(this);
    m_links = new AboutLinksRow(
        {{
             {globallables::tr(LabelKey::aboutUserManualLink),
              [] { openPage(new UserManualPage(), globallables::tr(LabelKey::pageUserManual)); }},
             {globallables::tr(LabelKey::aboutSupportLink),
              [] { openPage(new SupportPage(), globallables::tr(LabelKey::pageSupport)); }},
             {globallables::tr(LabelKey::aboutVersionHistoryLink),
              [] { openPage(new VersionHistoryPage(), globallables::tr(LabelKey::aboutVersionHistoryLink)); }},
             {globallables::tr(LabelKey::aboutLicencesLink),
              [] { openPage(new NoticesPage(), QStringLiteral("Licences & Notices")); }},
         },
         {
             {globallables::tr(LabelKey::aboutPrivacyPolicyLink),
              [self] {
                  if (self)
                      about_links_row::openPrivacyPolicy(self);
              }},
         }},
        root);
    names->addWidget(m_links);
    header->addLayout(names, 1);
    col->addLayout(header);
    col->addSpacing(14);

    // Body: introduction, features in two columns, credits and signature.
    auto *body = new QWidget;
    auto *bc = new QVBoxLayout(body);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(0);
    bc->addWidget(paragraph(globallables::tr(LabelKey::aboutIntroParagraph), rtl, body));
    bc->addSpacing(14);
    auto *featuresHeading = new QLabel(globallables::tr(LabelKey::aboutKeyFeatures) + QStringLiteral(":"), body);
    featuresHeading->setObjectName(QStringLiteral("aboutFeaturesHeading"));
    QFont fh = featuresHeading->font();
    fh.setBold(true);
    featuresHeading->setFont(fh);
    featuresHeading->setStyleSheet(QStringLiteral("color: %1;").arg(text));
    bc->addWidget(featuresHeading);
    bc->addSpacing(8);
    const QStringList features = globallables::aboutFeaturesFor(lang);
    // Integer halving puts the smaller half first: five features give two in the first column and
    // three in the second.
    const int firstCount = int(features.size() / 2);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(10);
    for (int c = 0; c < 2; ++c) {
        auto *fc = new QVBoxLayout;
        fc->setSpacing(3);
        const int from = c == 0 ? 0 : firstCount;
        const int to = c == 0 ? firstCount : int(features.size());
        for (int i = from; i < to; ++i) {
            auto *line = new QLabel(body);
            setWrappedText(line, QStringLiteral("• ") + features[i], rtl, 0);
            // The object name ties each line to its column for featureColumn().
            line->setObjectName(QStringLiteral("featureLine%1").arg(c));
            line->setWordWrap(true);
            line->setAlignment(leadingEdge(rtl) | Qt::AlignTop);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(text));
            fc->addWidget(line);
        }
        // The stretch keeps a shorter column's lines at the top beside a longer one.
        fc->addStretch(1);
        columns->addLayout(fc, 1);
    }
    bc->addLayout(columns);
    // Spare height in the body is shared 2 : 2 : 1 by the stretches after the features, after the
    // credits and after the signature: 50 spare pixels become 20, 20 and 10.
    bc->addStretch(2);
    bc->addSpacing(12);
    bc->addWidget(paragraph(globallables::tr(LabelKey::aboutCreditsParagraph), rtl, body));
    bc->addStretch(2);
    bc->addSpacing(12);
    auto *signature = new QLabel(signatureText(), body);
    signature->setObjectName(QStringLiteral("aboutSignature"));
    // English lines: read left to right, but they sit on the page's leading edge.
    signature->setLayoutDirection(Qt::LeftToRight);
    signature->setAlignment(leadingEdge(rtl) | Qt::AlignVCenter);
    QFont sf = signature->font();
    sf.setItalic(true);
    signature->setFont(sf);
    signature->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    bc->addWidget(signature);
    bc->addStretch(1);

    auto *scroll = new QScrollArea(root);
    // Resizable, so the body takes the viewport's width and its labels wrap to it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it shows nothing focused, and Tab scrolls to each link it reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(body);
    // Neither the viewport nor the body paints a background, so what lies beneath them shows
    // through.
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    col->addWidget(scroll, 1);
    col->addSpacing(5);
    col->addWidget(info_page_parts::copyrightNotice(root));

    // Setting m_content is what marks the page as built for showEvent and rebuild.
    auto *bg = new Background(root, this);
    m_layout->addWidget(bg);
    m_content = bg;
}

#include "moc_aboutpage.cpp"
