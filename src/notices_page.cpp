#include "notices_page.h"

#include "app_assets.h"
#include "globaldata.h"
#include "myapp.h"
#include "widgets/background.h"
#include "widgets/focus_ring.h"

#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace notices_page {

// Built once on first use. The last entry has no asset path, so its card shows only its text.
const std::vector<Notice> &allNotices()
{
    static const std::vector<Notice> list{
        {QStringLiteral("Noto fonts"), QStringLiteral("Copyright the Noto Project Authors"),
         QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral("The typefaces that show the application's text in all ten interface languages."),
         QStringLiteral(":/assets/licenses/noto_fonts.txt"), false},
        {QStringLiteral("Material icons"), QStringLiteral("Copyright Google LLC"), QStringLiteral("Apache License 2.0"),
         QStringLiteral("The icon font that draws the buttons and symbols of the pages."),
         QStringLiteral(":/assets/licenses/material_icons.txt"), false},
        {QStringLiteral("QCoro"), QStringLiteral("Copyright the QCoro authors"), QStringLiteral("MIT License"),
         QStringLiteral("Coroutines over Qt's event loop: every network exchange and wait is written step by step with it."),
         QStringLiteral(":/assets/licenses/qcoro.txt"), false},
        {QStringLiteral("JSON for Modern C++"), QStringLiteral("Copyright the nlohmann-json authors"), QStringLiteral("MIT License"),
         QStringLiteral("Reads the web services' replies and writes the settings and log files."),
         QStringLiteral(":/assets/licenses/nlohmann_json.txt"), false},
        {QStringLiteral("GeographicLib"), QStringLiteral("Copyright the GeographicLib authors"), QStringLiteral("MIT License"),
         QStringLiteral("Distances and bearings on the WGS 84 ellipsoid, for grids, coverage circles and APRS stations."),
         QStringLiteral(":/assets/licenses/geographiclib.txt"), false},
        {QStringLiteral("QtKeychain"), QStringLiteral("Copyright the QtKeychain authors"),
         QStringLiteral("BSD 3-Clause License"),
         QStringLiteral("Keeps the API keys and the APRS-IS passcode in the system's secure credential store."),
         QStringLiteral(":/assets/licenses/qtkeychain.txt"), false},
        {QStringLiteral("Pelorin"), QStringLiteral("Copyright the Pelorin team"), QStringLiteral("All rights reserved"),
         QStringLiteral("Pelorin, its texts, pictures, manual and tips are the work of the Pelorin team. The works above "
                        "are used under their own licences, reproduced here as they require."),
         std::nullopt, false},
    };
    return list;
}

// Copies the notices in their given order, dropping every entry marked hidden.
std::vector<Notice> shownNotices(const std::vector<Notice> &notices)
{
    std::vector<Notice> out;
    for (const Notice &n : notices)
        if (!n.hidden)
            out.push_back(n);
    return out;
}

const std::vector<Notice> &packageNotices()
{
    static const std::vector<Notice> list = [] {
        const struct {
            const char *name;
            const char *use;
        } packages[] = {
            {"qt6-base", "Qt: Core, Gui, Widgets, Network, Concurrent"},
            {"qt6-svg", "Qt SVG"},
            {"qt6-websockets", "Qt WebSockets"},
            {"qt6-connectivity", "Qt Bluetooth"},
            {"qt6-positioning", "Qt Positioning"},
            {"qtkeychain", "QtKeychain"},
            {"qcoro", "QCoro"},
            {"geographiclib", "GeographicLib"},
            {"nlohmann-json", "JSON for Modern C++"},
            {"fontconfig", "Fontconfig"},
            {"xcb", "libxcb"},
        };
        std::vector<Notice> out;
        for (const auto &p : packages)
            out.push_back({QString::fromLatin1(p.name), QString::fromLatin1(p.use),
                           QStringLiteral("Debian copyright file"), QString(),
                           QStringLiteral(":/assets/licenses/packages/%1.txt").arg(QLatin1String(p.name)), false});
        return out;
    }();
    return list;
}

// Successful reads are cached per path for the rest of the process. Failed opens are not cached,
// so the next call tries again. app_assets::ensureLoaded runs before any file is opened. The bytes
// are decoded as UTF-8.
std::optional<QString> assetText(const QString &path)
{
    static QHash<QString, QString> cache;
    if (const auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    app_assets::ensureLoaded();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    cache.insert(path, text);
    return text;
}

} // namespace notices_page

NoticesPage::NoticesPage(std::vector<Notice> notices, QWidget *parent)
    : QWidget(parent), m_notices(notices_page::shownNotices(notices)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    setLayoutDirection(Qt::LeftToRight);
    setProperty("keepsLeftToRight", true);
    showBody();
    QPointer<NoticesPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->load();
    });
}

void NoticesPage::load()
{
    // Notices without an asset path are skipped. Every other path ends up in exactly one of the
    // loaded texts or the failed set, which noticeTile reads.
    for (const Notice &n : m_notices) {
        if (!n.assetPath)
            continue;
        if (auto text = notices_page::assetText(*n.assetPath))
            m_licenceTexts.insert(*n.assetPath, *text);
        else
            m_failedAssets.insert(*n.assetPath);
    }
    m_loading = false;
    showBody();
}

QList<ExpandableCard *> NoticesPage::cards() const
{
    // Searches all descendants, including those of the current body, which showBody reads before
    // replacing it.
    return findChildren<ExpandableCard *>();
}

void NoticesPage::rebuild()
{
    showBody();
}

ExpandableCard *NoticesPage::noticeTile(const Notice &notice, QWidget *parent)
{
    auto *head = new QWidget;
    auto *hc = new QVBoxLayout(head);
    hc->setContentsMargins(0, 0, 0, 0);
    hc->setSpacing(2);
    auto *title = new QLabel(notice.title);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
    auto *copyright = new QLabel(notice.copyright);
    copyright->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
    auto *licence = new QLabel(notice.licence);
    licence->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::mutedColor().name()));
    hc->addWidget(title);
    hc->addWidget(copyright);
    hc->addWidget(licence);

    auto *body = new QWidget;
    auto *bc = new QVBoxLayout(body);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(12);
    if (!notice.text.isEmpty()) {
        auto *text = new QLabel(notice.text);
        text->setObjectName(QStringLiteral("noticeText"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
        bc->addWidget(text);
    }
    // Plain-text format shows any markup characters in a licence file literally. The fixed-pitch
    // font is 8 points scaled by fontScale.
    if (notice.assetPath && m_licenceTexts.contains(*notice.assetPath)) {
        auto *panel = new QLabel(m_licenceTexts.value(*notice.assetPath));
        panel->setObjectName(QStringLiteral("licenceText"));
        panel->setTextFormat(Qt::PlainText);
        panel->setWordWrap(true);
        panel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(8 * GlobalData::fontScale);
        panel->setFont(mono);
        panel->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 10px;")
                                 .arg(info_page_parts::textColor().name(),
                                      GlobalData::darkModeEnabled ? QStringLiteral("#0E1A2B") : QStringLiteral("#EEF2F7")));
        bc->addWidget(panel);
    }
    if (notice.assetPath && m_failedAssets.contains(*notice.assetPath)) {
        auto *missing = new QLabel(QString::fromLatin1(missingText));
        missing->setObjectName(QStringLiteral("licenceMissing"));
        missing->setWordWrap(true);
        QFont f = missing->font();
        f.setItalic(true);
        missing->setFont(f);
        missing->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::mutedColor().name()));
        bc->addWidget(missing);
    }
    auto *card = new ExpandableCard(head, body, false, parent);
    card->setProperty("noticeTitle", notice.title);
    return card;
}

namespace {

// A card that acts as one button: title, subtitle and a chevron.
class TapCard : public QFrame {
public:
    // The tap callback is stored and run from mouseReleaseEvent. The card draws its own rounded
    // background in paintEvent.
    TapCard(const QString &title, const QString &subtitle, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("packageLicencesCard"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        auto *col = new QVBoxLayout;
        auto *t = new QLabel(title);
        QFont tf = t->font();
        tf.setBold(true);
        t->setFont(tf);
        t->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
        auto *s = new QLabel(subtitle);
        s->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::mutedColor().name()));
        col->addWidget(t);
        col->addWidget(s);
        row->addLayout(col, 1);
        auto *chevron = new QLabel(QStringLiteral("›"));
        chevron->setStyleSheet(QStringLiteral("color: %1; font-size: 20px;").arg(info_page_parts::mutedColor().name()));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The tap fires only on a left-button release inside the card, so pressing and then
        // dragging off the card does nothing.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(info_page_parts::cardColor());
        // The half-pixel inset keeps the antialiased edge of the 10-pixel rounded rectangle inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// On tap, a new PackageLicencesPage is pushed when an app instance exists. packageLicencesOpened
// is emitted with it in either case, unless this page is already gone.
QWidget *NoticesPage::packageLicencesTile(QWidget *parent)
{
    QPointer<NoticesPage> self(this);
    return new TapCard(QStringLiteral("Qt and the other linked packages"), QStringLiteral("Full list of bundled package licences"),
                       [self] {
                           if (!self)
                               return;
                           auto *page = new PackageLicencesPage();
                           if (MyApp *app = MyApp::instance())
                               app->push(page, QStringLiteral("Pelorin 6.0.0+60"));
                           Q_EMIT self->packageLicencesOpened(page);
                       },
                       parent);
}

// Reads the expanded states of the current cards before the old body goes. The old body is hidden,
// detached and deleted later, so it leaves the layout and the children at once and is freed once
// control returns to the event loop. The spinner body has no cards, so after the first load every
// card starts in its default state.
void NoticesPage::showBody()
{
    QList<bool> expanded;
    for (ExpandableCard *card : cards())
        expanded.append(card->isExpanded());
    if (m_body) {
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // Cleared because the old tile is deleted along with the old body.
    m_packagesTile = nullptr;
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    if (m_loading) {
        col->addStretch(1);
        col->addWidget(info_page_parts::spinner(content), 0, Qt::AlignCenter);
        col->addStretch(1);
    } else {
        auto *intro = new QLabel(
            m_packagesPage
                ? QStringLiteral("Pelorin 6.0.0+60 is built from the packages below. Each one's copyright file is "
                                 "reproduced here as its packagers ship it.")
                : QStringLiteral("This app includes free software from the projects below. Their copyright notices and "
                                 "licence terms are reproduced here as those licences require."),
            content);
        intro->setObjectName(QStringLiteral("noticesIntro"));
        intro->setWordWrap(true);
        intro->setStyleSheet(QStringLiteral("color: %1;").arg(info_page_parts::textColor().name()));
        col->addWidget(intro);
        col->addSpacing(6);
        // States are restored by position: card i of the new body takes the state of card i of the
        // old one.
        int i = 0;
        for (const Notice &n : m_notices) {
            auto *card = noticeTile(n, content);
            if (i < expanded.size())
                card->setExpanded(expanded[i]);
            ++i;
            col->addWidget(card);
        }
        // Only the main notices page gets the tile, so the packages page does not link to itself.
        if (!m_packagesPage) {
            // The negative spacing of 2 pixels pulls the tile up toward the cards above.
            col->addSpacing(-2);
            m_packagesTile = packageLicencesTile(content);
            col->addWidget(m_packagesTile);
        }
        col->addStretch(1);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Nothing on it takes the focus: the keys scroll it, so it stays a Tab stop and shows a ring when Tab lands there.
    focus_ring::ringInside(scroll);
    scroll->setWidget(content);
    // The viewport and the content do not paint their own backgrounds, so the Background wrapper
    // stays visible behind them.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The Background wrapping the scroll area becomes m_body, so the next showBody removes the
    // whole wrapper.
    auto *bg = new Background(scroll, this);
    m_layout->addWidget(bg);
    m_body = bg;
}

PackageLicencesPage::PackageLicencesPage(QWidget *parent) : NoticesPage(notices_page::packageNotices(), parent)
{
    // The base constructor's showBody ran while m_packagesPage was still false, building the main
    // intro and a tile. This second showBody replaces them with the packages intro and no tile.
    // The load the base constructor queued still runs afterwards.
    m_packagesPage = true;
    showBody();
}

#include "moc_notices_page.cpp"
