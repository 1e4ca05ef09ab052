/*
 * Builds QSL card images and shares them. A contact record is turned into a QslSpec, with saved
 * defaults filling in a blank own callsign or grid. QslCardPainter paints the spec onto a
 * fixed-size image, which is encoded as PNG. A single card is written to the temporary folder and
 * handed to the share sheet. A bulk share renders each record into a new time-stamped private
 * folder under a modal progress dialog, then shares all files in one request. The shared
 * qslShareBusy flag lets only one share run at a time. Bulk folders are removed at once, after a
 * delay, or by a sweep of stale ones.
 */
#include "widgets/qsl_card_export.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/share_sheet.h"
#include "services/diagnostics_service.h"
#include "services/qsl_background.h"
#include "services/qso_storage_manager.h"
#include "services/save_instead_of_share.h"
#include "services/settings_manager.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <coroutine>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Texts and colours

namespace {

// Keeps only ASCII 0-9, so "12:34" gives "1234"; a text without digits gives an empty string.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return digits;
}

// An empty text becomes no value, which the painter then shows as a dash.
std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString QslSpec::filename() const
{
    // Each run of characters other than ASCII letters and digits becomes one underscore, so
    // "AB1CD/P" gives "AB1CD_P". The name depends only on callsign and date, so cards of the same
    // call and day get the same name.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    QString call = callsign;
    call.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("pelorin_qsl_") + call + QLatin1Char('_') + digitsOf(date) + QStringLiteral(".png");
}

Palette Palette::dark()
{
    // All colours are fully opaque; renderQslPng picks this palette or light() from its dark flag.
    return {{QColor::fromRgba(0xFF0A192F), QColor::fromRgba(0xFF142640)},
            QColor::fromRgba(0xFF60C8FF),
            QColor::fromRgba(0xFFF0F8FF),
            QColor::fromRgba(0xFFB4C8DC),
            QColor::fromRgba(0xFF8CAAC8)};
}

Palette Palette::light()
{
    return {{QColor::fromRgba(0xFFC4F1ED), QColor::fromRgba(0xFFF0FAFF)},
            QColor::fromRgba(0xFF005AA0),
            QColor::fromRgba(0xFF08162C),
            QColor::fromRgba(0xFF3C506E),
            QColor::fromRgba(0xFF506E96)};
}

// ---------------------------------------------------------------------------
// Painting

QslCardPainter::QslCardPainter(QslSpec details, Palette palette, const QImage *background)
    : m_details(std::move(details)), m_palette(palette), m_background(background)
{
}

// Every card text uses this family at black weight, sized in pixels so the layout in card
// coordinates does not depend on the screen.
QFont QslCardPainter::cardFont(int pixelSize)
{
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Black);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

namespace {

// One line of card text whose box is exactly its font size tall.
struct CardText {
    QString text;
    QFont font;
    qreal width = 0;
    // Set to the pixel size, not the font's own line height, so vertical positions add up in whole
    // font sizes.
    qreal height = 0;
};

CardText cardText(const QString &text, int pixelSize)
{
    // The height is fixed at the pixel size; only the width is measured.
    CardText t{text, QslCardPainter::cardFont(pixelSize), 0, qreal(pixelSize)};
    t.width = QFontMetricsF(t.font).horizontalAdvance(text);
    return t;
}

// Draws the text with its box's top at top: the glyphs' ascent and descent
// are scaled into the line height, as a line of height 1 lays them out.
void drawCardText(QPainter &painter, const CardText &t, qreal x, qreal top, const QColor &colour)
{
    const QFontMetricsF metrics(t.font);
    const qreal extent = metrics.ascent() + metrics.descent();
    // Example: a font with ascent 37.5 and descent 12.5 in a 40-pixel box puts the baseline 37.5 ×
    // 40 / 50 = 30 below top. A zero extent puts the baseline at the bottom of the box.
    const qreal baseline = top + (extent > 0 ? metrics.ascent() * t.height / extent : t.height);
    painter.setFont(t.font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, baseline), t.text);
}

} // namespace

void QslCardPainter::paint(QPainter &painter) const
{
    using qsl_card_export::cardHeight;
    using qsl_card_export::cardWidth;
    // The painter's state is saved here and restored at the end, so the caller gets it back
    // unchanged. Left to right is forced so the card lays out the same in every interface
    // language.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setLayoutDirection(Qt::LeftToRight);
    const QRectF card(0, 0, cardWidth, cardHeight);

    // 1. Background.
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, cardHeight));
    // With a background image, the theme gradient goes over it at 0.62 opacity so the image shows
    // through. Without one, the gradient is drawn fully opaque.
    if (m_background && !m_background->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(card, *m_background);
        QColor top = m_palette.gradient[0];
        QColor bottom = m_palette.gradient[1];
        top.setAlphaF(0.62f);
        bottom.setAlphaF(0.62f);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
    } else {
        gradient.setColorAt(0, m_palette.gradient[0]);
        gradient.setColorAt(1, m_palette.gradient[1]);
    }
    painter.fillRect(card, gradient);

    // 2. Frames.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_palette.accent, 4));
    // The frame corners are fixed numbers, not derived from cardWidth or cardHeight; the thin
    // inner frame sits 10 pixels inside the thick one.
    painter.drawRect(QRectF(QPointF(20, 20), QPointF(1180, 500)));
    painter.setPen(QPen(m_palette.accent, 1));
    painter.drawRect(QRectF(QPointF(30, 30), QPointF(1170, 490)));

    // 3. Corner dots.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_palette.accent);
    for (const QPointF centre : {QPointF(50, 50), QPointF(1150, 50), QPointF(50, 470), QPointF(1150, 470)})
        painter.drawEllipse(centre, 6, 6);
    painter.setBrush(Qt::NoBrush);

    // 4. Header.
    const CardText header = cardText(QStringLiteral("DE: ") + m_details.myCallsign + QStringLiteral("   \u00B7   Grid: ")
                                         + m_details.myGrid,
                                     40);
    // The header is centred horizontally, with its box top at 50.
    drawCardText(painter, header, (cardWidth - header.width) / 2, 50, m_palette.accent);

    // 5. Call line.
    const CardText to = cardText(QStringLiteral("TO:"), 40);
    const CardText call = cardText(m_details.callsign, 80);
    // The call line starts 30 below the header box: 50 + 40 + 30 = 120.
    const qreal y1 = 50 + header.height + 30;
    // "TO:", a 22-pixel gap and the callsign are centred together as one unit.
    const qreal lineLeft = (cardWidth - (to.width + 22 + call.width)) / 2;
    // The 40-pixel "TO:" is centred on the 80-pixel call: its top is (80 − 40) / 2 = 20 lower, at
    // 140.
    drawCardText(painter, to, lineLeft, y1 + (call.height - to.height) / 2, m_palette.label);
    drawCardText(painter, call, lineLeft + to.width + 22, y1, m_palette.text);

    // 6. Cells.
    const QString dash = QStringLiteral("\u2014");
    // Three rows of two label/value cells each; a missing optional value shows as an em dash.
    const std::array<std::array<std::pair<QString, QString>, 2>, 3> rows = {{
        {{{QStringLiteral("DATE:"), m_details.date}, {QStringLiteral("TIME:"), m_details.time + QStringLiteral(" UTC")}}},
        {{{QStringLiteral("SAT:"), m_details.satellite.value_or(dash)}, {QStringLiteral("MODE:"), m_details.mode.value_or(dash)}}},
        {{{QStringLiteral("BAND:"), m_details.band.value_or(dash)}, {QStringLiteral("FREQ:"), m_details.freq.value_or(dash)}}},
    }};
    // Cells start 35 below the call: 120 + 80 + 35 = 235 with these sizes. Rows are 60 apart.
    const qreal y2 = y1 + call.height + 35;
    for (int j = 0; j < 3; ++j) {
        const qreal rowTop = y2 + 60 * j;
        for (int k = 0; k < 2; ++k) {
            const CardText label = cardText(rows[j][k].first, 30);
            const CardText value = cardText(rows[j][k].second, 40);
            // The columns start at x 80 and 610. Each value follows its label after 14 pixels and
            // sits 4 pixels higher than the label.
            const qreal labelX = 80 + 530 * k;
            drawCardText(painter, label, labelX, rowTop, m_palette.label);
            drawCardText(painter, value, labelX + label.width + 14, rowTop - 4, m_palette.text);
        }
    }

    // 7. Footer.
    const CardText footer = cardText(QStringLiteral("Generated by Pelorin"), 26);
    // The footer sits 14 below the three rows: 235 + 180 + 14 = 429.
    drawCardText(painter, footer, (cardWidth - footer.width) / 2, y2 + 3 * 60 + 14, m_palette.footer);
    painter.restore();
}

// ---------------------------------------------------------------------------
// Specs, rendering and names

namespace qsl_card_export {

// Read and set by both share functions. While it is set, a new share request returns at once
// without any message.
bool qslShareBusy = false;

// A blank own callsign or grid (after trimming) is read from the saved defaults. Each such read
// suspends the coroutine.
QCoro::Task<QslSpec> qslSpecFromPelorin(QsoRecord record)
{
    QslSpec details;
    details.callsign = record.callsign.toUpper();
    QString myCall = record.myCallsign;
    if (myCall.trimmed().isEmpty()) {
        auto reading = SettingsManager::instance().getDefaultCallsign();
        myCall = co_await std::move(reading);
    }
    details.myCallsign = myCall.toUpper();
    QString myGrid = record.myGrid;
    if (myGrid.trimmed().isEmpty()) {
        auto reading = SettingsManager::instance().getDefaultGridLocation();
        myGrid = co_await std::move(reading);
    }
    details.myGrid = qso_storage_manager::stationGridLocator(myGrid);

    const QString &d = record.qsoDate;
    // An 8-character date is read as YYYYMMDD and gets dashes; any other length is kept as stored.
    details.date = d.size() == 8 ? d.mid(0, 4) + QLatin1Char('-') + d.mid(4, 2) + QLatin1Char('-') + d.mid(6, 2) : d;
    QString t = record.timeOn;
    t.remove(QLatin1Char(':'));
    // Colons are dropped first, so "1234" and "12:34:56" both give "12:34". Fewer than four
    // characters left keeps the raw timeOn.
    details.time = t.size() >= 4 ? t.left(2) + QLatin1Char(':') + t.mid(2, 2) : record.timeOn;

    details.satellite = noneWhenEmpty(record.satellite);
    details.mode = noneWhenEmpty(record.mode);
    details.band = noneWhenEmpty(record.txBand);
    // The frequency gets a " MHz" suffix; the band does not.
    details.freq = record.txFreq.isEmpty() ? std::nullopt : std::optional<QString>(record.txFreq + QStringLiteral(" MHz"));
    co_return details;
}

std::optional<QString> qslIdentityProblem(const QslSpec &details, const QString &languageCode)
{
    // The callsign is checked before the grid, so only the first missing one is reported, in the
    // given language.
    if (details.myCallsign.trimmed().isEmpty())
        return globallables::tr(LabelKey::qslCardCallsignMissing, languageCode);
    if (details.myGrid.trimmed().isEmpty())
        return globallables::tr(LabelKey::qslCardGridMissing, languageCode);
    return std::nullopt;
}

std::optional<QByteArray> renderQslPng(const QslSpec &details, const QImage *background, bool dark)
{
    QByteArray png;
    {
        // A new premultiplied ARGB image cleared to transparent; a null image means allocation
        // failed.
        QImage image(cardWidth, cardHeight, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return std::nullopt;
        image.fill(Qt::transparent);
        {
            // The painter must end before the image is saved, hence the inner block.
            QPainter painter(&image);
            QslCardPainter(details, dark ? Palette::dark() : Palette::light(), background).paint(painter);
        }
        QBuffer buffer(&png);
        // A failure to open the buffer or to encode gives no value rather than partial bytes.
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return std::nullopt;
    }
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

QString bulkFileName(const QslSpec &details, QSet<QString> &used)
{
    // Adds the time's digits to the single-card name so cards of one call and day differ. A name
    // already in used gets _2, _3 and so on: two contacts in the same minute give …_1234.png, then
    // …_1234_2.png. used must live for the whole batch.
    QString base = details.filename();
    base.chop(4); // ".png"
    base += QLatin1Char('_') + digitsOf(details.time);
    QString name = base + QStringLiteral(".png");
    for (int n = 2; used.contains(name); ++n)
        name = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".png");
    used.insert(name);
    return name;
}

// ---------------------------------------------------------------------------
// Bulk folders

namespace {

// Removes one bulk folder: only an entry directly in the temporary folder
// whose name carries the bulk prefix. A link is removed as a link; its target
// is never touched. Failures are ignored.
void removeBulkFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.fileName().startsWith(QLatin1String(bulkFolderPrefix))
        || QFileInfo(info.absolutePath()).absoluteFilePath() != QFileInfo(folders::temporaryDir()).absoluteFilePath())
        return;
    // lstat, not stat, so a link is seen as the link itself and never followed.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return;
    // A link is unlinked; a regular file or any other entry under the prefix is left in place.
    if (!S_ISDIR(st.st_mode)) {
        if (S_ISLNK(st.st_mode))
            ::unlink(native.constData());
        return;
    }
    // Entries inside that are links are removed as links by removeRecursively.
    QDir(path).removeRecursively();
}

// Resumes on a later turn of the event loop, so queued paints and calls run.
struct NextTurn {
    // Always suspends, so control always passes back to the event loop.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        // A zero-delay timer queues the resume behind the events already waiting.
        QTimer::singleShot(0, QCoreApplication::instance(), [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// Neither a tap outside nor Escape nor the window's close closes it; the share closes it.
class BulkProgressDialog : public QDialog {
public:
    BulkProgressDialog(QWidget *parent, int total) : QDialog(parent), m_total(total)
    {
        setObjectName(QStringLiteral("qslBulkProgressDialog"));
        setModal(true);
        // There is no close button in the title bar; closeEvent and reject also refuse to close.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        if (globallables::isRtlLang(GlobalData::languageCode))
            setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(this);
        m_bar = new QProgressBar();
        m_bar->setObjectName(QStringLiteral("qslBulkProgressBar"));
        // A range of at least 1 keeps a zero total from turning the bar into an indeterminate busy
        // indicator.
        m_bar->setRange(0, std::max(total, 1));
        m_bar->setTextVisible(false);
        layout->addWidget(m_bar);
        layout->addSpacing(12);
        m_text = new QLabel();
        m_text->setObjectName(QStringLiteral("qslBulkProgressText"));
        layout->addWidget(m_text);
        setDone(0);
        setMinimumWidth(320);
    }

    void setDone(int done)
    {
        m_bar->setValue(done);
        // Fills the {i} and {n} placeholders of the translated text with the done and total
        // counts.
        m_text->setText(globallables::tr(LabelKey::qslBulkProgress)
                            .replace(QStringLiteral("{i}"), QString::number(done))
                            .replace(QStringLiteral("{n}"), QString::number(m_total)));
    }

    void finish()
    {
        // Set before hiding so that a close event from now on is accepted. deleteLater frees the
        // dialog once control returns to the event loop.
        m_finishing = true;
        hide();
        deleteLater();
    }

    // Empty, so Escape and other reject paths leave the dialog open.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (!m_finishing)
            event->ignore();
    }

private:
    int m_total;
    bool m_finishing = false;
    QProgressBar *m_bar = nullptr;
    QLabel *m_text = nullptr;
};

QPointer<BulkProgressDialog> &openBulkDialog()
{
    // One slot kept across calls; the QPointer becomes null once the dialog is deleted.
    static QPointer<BulkProgressDialog> dialog;
    return dialog;
}

void recordShareFailure(std::exception_ptr failure, const char *source)
{
    DiagnosticsService::instance().recordError(failure, QString(), QString::fromLatin1(source));
}

} // namespace

QWidget *bulkProgressDialog()
{
    BulkProgressDialog *dialog = openBulkDialog().data();
    // A hidden dialog counts as none, so after finish() this returns nullptr even before deletion.
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void sweepQslBulkFolders()
{
    // Any exception is swallowed, so a failed sweep never stops the share that called it.
    try {
        const QString dir = folders::temporaryDir();
        const qint64 now = Clock::instance().nowMs();
        // Hidden and system entries are listed too, so no bulk folder is skipped.
        const QStringList names = QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : names) {
            // The last non-empty piece of the path, split at both kinds of slash.
            const QStringList pieces = entry.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts);
            if (pieces.isEmpty())
                continue;
            const QString name = pieces.last();
            if (!name.startsWith(QLatin1String(bulkFolderPrefix)))
                continue;
            bool isNumber = false;
            const qint64 stamp = name.mid(int(qstrlen(bulkFolderPrefix))).toLongLong(&isNumber);
            // A suffix that is not a number is removed. An age of exactly bulkFolderLifetimeMs is
            // removed too (>=). A stamp in the future gives a negative age and is kept.
            if (!isNumber || now - stamp >= bulkFolderLifetimeMs)
                removeBulkFolder(dir + QLatin1Char('/') + entry);
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// Shares

QCoro::Task<> shareQslCard(QPointer<QWidget> context, QslSpec details)
{
    if (!context)
        co_return;
    // Identity is checked before the busy flag, so a missing call or grid is reported even while
    // another share runs.
    if (const auto problem = qslIdentityProblem(details, GlobalData::languageCode)) {
        AppSnackBar::warn(context, *problem, messageMs);
        co_return;
    }
    if (qslShareBusy)
        co_return;
    // Set before the first suspension, so a second request during loading returns at once.
    qslShareBusy = true;
    std::exception_ptr failure;
    try {
        std::optional<QByteArray> bytes;
        {
            auto loading = QslBackground::load();
            std::optional<QImage> background = co_await std::move(loading);
            // The background lives only in this block and is freed once the card is rendered. No
            // bytes means the share ends with no message.
            bytes = renderQslPng(details, background ? &*background : nullptr, GlobalData::darkModeEnabled);
        }
        if (bytes && context) {
            const QString path = folders::temporaryDir() + QLatin1Char('/') + details.filename();
            // Replaces an earlier card of the same name; a link there is replaced, not followed.
            if (!atomic_file::writeWhole(path, *bytes))
                throw std::runtime_error("file_creation");
            // The context is checked again after the write, since it can be lost while the
            // coroutine is suspended.
            if (context) {
                ShareRequest request;
                request.filePaths = {path};
                request.origin = share_popover_origin::sharePopoverOrigin(context);
                request.context = context.data();
                auto sharing = ShareSheet::instance()->share(std::move(request));
                const ShareResult result = co_await std::move(sharing);
                if (context && result.status == ShareStatus::success)
                    AppSnackBar::success(context, save_instead_of_share::shareSuccessText(
                                                      result, globallables::tr(LabelKey::qslCardSharedToast)));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on both the success and the exception path, because the catch above swallows
    // everything.
    qslShareBusy = false;
    if (failure)
        recordShareFailure(failure, "QslCardShare");
}

QCoro::Task<> shareQslCards(QPointer<QWidget> context, QList<QsoRecord> records)
{
    if (!context || records.isEmpty())
        co_return;
    // Too many records are refused before the busy flag is checked or any work starts.
    if (records.size() > maxBulkCards) {
        AppSnackBar::warn(context, globallables::tr(LabelKey::qslBulkTooMany)
                                       .replace(QStringLiteral("{max}"), QString::number(maxBulkCards)),
                          messageMs);
        co_return;
    }
    if (qslShareBusy)
        co_return;
    // Set before the first suspension, as in shareQslCard.
    qslShareBusy = true;
    // The origin and language are read before any suspension, while the context is known to be
    // alive. Every card is checked in this language even if the setting changes during the run.
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(context);
    const QString language = GlobalData::languageCode;
    const int total = static_cast<int>(records.size());

    // Parented to the context's window and registered in the shared slot so bulkProgressDialog()
    // can find it.
    QPointer<BulkProgressDialog> dialog = new BulkProgressDialog(context->window(), total);
    openBulkDialog() = dialog;
    dialog->show();

    QString folder;
    bool keepFolder = false;
    std::exception_ptr failure;
    try {
        // Old folders are swept before a new one is made.
        sweepQslBulkFolders();
        std::optional<QImage> background;
        {
            auto loading = QslBackground::load();
            background = co_await std::move(loading);
        }
        const bool dark = GlobalData::darkModeEnabled;
        // The name's suffix is the creation time in milliseconds, which the sweep parses back to
        // judge the folder's age.
        folder = folders::temporaryDir() + QLatin1Char('/') + QLatin1String(bulkFolderPrefix)
                 + QString::number(Clock::instance().nowMs());
        if (!atomic_file::ensurePrivateDir(folder))
            throw std::runtime_error("file_creation");

        QStringList files;
        QSet<QString> used;
        std::optional<QString> problem;
        int done = 0;
        for (const QsoRecord &record : records) {
            auto making = qslSpecFromPelorin(record);
            // Building each spec can suspend for the saved defaults, so the context is checked
            // again after it.
            const QslSpec details = co_await std::move(making);
            if (!context)
                break;
            // The first card missing a call or grid stops the batch; nothing is shared, and the
            // problem is shown below.
            if ((problem = qslIdentityProblem(details, language)))
                break;
            // A card whose render fails is skipped but still counted as done.
            if (const auto bytes = renderQslPng(details, background ? &*background : nullptr, dark)) {
                const QString path = folder + QLatin1Char('/') + bulkFileName(details, used);
                if (!atomic_file::writeFlushed(path, *bytes))
                    throw std::runtime_error("file_creation");
                files << path;
            }
            ++done;
            if (dialog)
                dialog->setDone(done);
            // Lets the dialog repaint between cards.
            NextTurn nextTurn;
            // Lets the dialog repaint between cards.
            co_await nextTurn;
            if (!context)
                break;
        }
        // The background image is freed before the share sheet is awaited.
        background.reset();
        // The dialog is gone before the share sheet opens.
        if (dialog)
            dialog->finish();

        if (context && !problem && !files.isEmpty()) {
            ShareRequest request;
            request.filePaths = files;
            request.origin = origin;
            request.context = context.data();
            auto sharing = ShareSheet::instance()->share(std::move(request));
            const ShareResult result = co_await std::move(sharing);
            // After any result but a dismissal, the folder is kept and removed after
            // bulkFolderLifetimeMs; a dismissed share removes it at once below.
            keepFolder = result.status != ShareStatus::dismissed;
            if (context && result.status == ShareStatus::success)
                AppSnackBar::success(context,
                                     save_instead_of_share::shareSuccessText(
                                         result, globallables::tr(LabelKey::qslBulkShared)
                                                     .replace(QStringLiteral("{n}"), QString::number(files.size()))));
        } else if (context && problem) {
            AppSnackBar::warn(context, *problem, messageMs);
        }
    } catch (...) {
        failure = std::current_exception();
        keepFolder = false;
    }
    // On the exception path the dialog can still be open here; this closes it.
    if (dialog)
        dialog->finish();
    // Cleared on every path that got past the busy check, as in shareQslCard.
    qslShareBusy = false;
    // The folder is empty when an exception came before its name was set; then there is nothing to
    // remove.
    if (!folder.isEmpty()) {
        // The timer belongs to no page: it runs whether or not the list is still open.
        if (keepFolder)
            Clock::instance().callLater(bulkFolderLifetimeMs, nullptr, [folder] { removeBulkFolder(folder); });
        else
            removeBulkFolder(folder);
    }
    // The failure is recorded only after the flag is cleared and the folder handled.
    if (failure)
        recordShareFailure(failure, "QslCardsShare");
}

} // namespace qsl_card_export
