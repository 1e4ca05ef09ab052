/*
 * Implements a dialog that announces a satellite pass. SkedwireAnnounceSheetState holds the form
 * values and runs three async steps: loading defaults, finding passes and posting the alert. It
 * emits changed after each step. The dialog connects changed to redraw, which drops the middle
 * widget and builds either the form or, once announced is set, the SkedwireAnnouncedPanel summary.
 * Form fields write back into the state as they change, and readFields copies them again before
 * find and post. Each coroutine holds a QPointer to the state and returns after any await if the
 * state is gone.
 */
#include "widgets/skedwire_announce_sheet.h"

#include "globaldata.h"
#include "globallables.h"
#include "api_hit_counter.h"
#include "grid_converter.h"
#include "n2yo_service.h"
#include "platform/async_util.h"
#include "platform/preference_store.h"
#include "platform/url_launcher.h"
#include "services/skedwire_parse.h"
#include "utils/error_sanitizer.h"
#include "utils/native_http_client.h"
#include "utils/theme_colors.h"
#include "widgets/focus_wheel.h"
#include "widgets/material_icons.h"
#include "platform/http_client.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

// ---- state ---------------------------------------------------------------

SkedwireAnnounceSheetState::SkedwireAnnounceSheetState(QString apiKey, QObject *parent)
    : QObject(parent), m_apiKey(std::move(apiKey))
{
}

// Offers each app satellite that is not geostationary and whose "sat_" preference is true, and
// selects the first one. The callsign is trimmed and upper-cased. Grids come from the normalised
// home grid, or are empty if it does not normalise. The observer position is set only when the
// home location parses, and without it findPasses does nothing.
QCoro::Task<> SkedwireAnnounceSheetState::loadDefaults()
{
    QPointer<SkedwireAnnounceSheetState> self(this);
    const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
    // The dialog and its state may be destroyed while the preference store is awaited.
    if (!self)
        co_return;
    QStringList offered;
    for (const QString &name : SatelliteData::appSatellites())
        if (!SatelliteData::isGeostationary(name) && store->getBool(QStringLiteral("sat_") + name).value_or(false))
            offered.append(name);
    const QString home = store->getString(QStringLiteral("default_grid_location")).value_or(QString()).trimmed();
    const auto position = GridConverter::parseLocation(home);
    satellites = offered;
    selectedSatellite = offered.isEmpty() ? std::nullopt : std::optional<QString>(offered.first());
    callsign = store->getString(QStringLiteral("default_callsign")).value_or(QString()).trimmed().toUpper();
    grids = skedwire_alert::skedwireNormalizeGrid(home).value_or(QString());
    if (position) {
        observerLat = position->latitude;
        observerLon = position->longitude;
    }
    Q_EMIT changed();
}

void SkedwireAnnounceSheetState::selectSatellite(const QString &name)
{
    selectedSatellite = name;
    // A new satellite makes the old passes and selection meaningless, so both are dropped.
    passes.clear();
    selectedPass.reset();
    Q_EMIT changed();
}

void SkedwireAnnounceSheetState::selectPass(int index)
{
    // Indices outside the current pass list are ignored, so a stale tile click after a new search
    // changes nothing.
    if (index < 0 || index >= passes.size())
        return;
    selectedPass = index;
    error.reset();
    Q_EMIT changed();
}

QCoro::Task<> SkedwireAnnounceSheetState::findPasses()
{
    // A search needs a satellite and both coordinates. While one search runs a second is refused,
    // so repeated clicks start only one request.
    if (!selectedSatellite || !observerLat || !observerLon || searching)
        co_return;
    QPointer<SkedwireAnnounceSheetState> self(this);
    searching = true;
    error.reset();
    // Old results are cleared before the request, so a failed search leaves no stale passes on
    // screen.
    passes.clear();
    selectedPass.reset();
    Q_EMIT changed();
    std::unique_ptr<HttpClient> client(nativeHttpClient());
    std::optional<QString> failure;
    QList<PassRecord> found;
    try {
        co_await ApiHitCounter::checkAndResetIfNeeded();
        N2YOService service(client.get());
        // searchDays, the observer's coordinates and the satellite name are passed with 0 as the
        // fourth argument.
        found = co_await service.fetchRadioPasses(searchDays, *observerLat, *observerLon, 0, *selectedSatellite);
    } catch (const std::exception &e) {
        // The text may quote the request, N2YO key and all.
        failure = error_sanitizer::sanitiseError(QString::fromUtf8(e.what()));
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // The client is closed on both the success and failure paths, before the state is checked.
    client->close();
    if (!self)
        co_return;
    // On failure the sanitised text is shown and the found list is discarded.
    if (failure) {
        searching = false;
        error = failure;
        Q_EMIT changed();
        co_return;
    }
    // A failure to count the request is swallowed, so the passes are still shown.
    try {
        co_await ApiHitCounter::incrementAndCheck(self.data());
    } catch (...) {
    }
    if (!self)
        co_return;
    // Only passes with a derivable peak time are kept, because post sends that time as maxTime.
    QList<PassRecord> kept;
    for (const PassRecord &pass : found)
        if (skedwire_alert::skedwireMaxAtFromPass(pass))
            kept.append(pass);
    passes = kept;
    searching = false;
    Q_EMIT changed();
}

QString SkedwireAnnounceSheetState::firstErrorText(const QList<SkedwireAlertError> &errors)
{
    // The first error that has a message key wins. If none has one, or the list is empty, the
    // generic pass-match text is used.
    for (SkedwireAlertError e : errors)
        if (const auto key = skedwire_alert::messageOf(e))
            return globallables::tr(*key);
    return globallables::tr(LabelKey::skedwireErrPassMatch);
}

QCoro::Task<> SkedwireAnnounceSheetState::post()
{
    // The selected index must still lie inside passes, and a post already in flight blocks
    // another.
    if (!selectedPass || posting || *selectedPass >= passes.size())
        co_return;
    QPointer<SkedwireAnnounceSheetState> self(this);
    SkedwireAlertInput input;
    input.satelliteNumber = selectedSatellite ? SatelliteData::getNoradId(*selectedSatellite) : std::nullopt;
    input.observerLat = observerLat;
    input.observerLon = observerLon;
    input.maxTime = skedwire_alert::skedwireMaxAtFromPass(passes.at(*selectedPass));
    input.callsign = callsign;
    // The split keeps empty parts, so "FN31,FN42" gives two grids and an empty field gives one
    // empty string.
    input.grids = grids.split(QLatin1Char(','));
    input.comment = comment;
    input.mode = mode;
    input.chatEnabled = chatEnabled;
    const SkedwireAlertBuild build = skedwire_alert::skedwireBuildAlertBody(input);
    // Validation errors are shown without any network call, and posting stays false.
    if (!build.body) {
        error = firstErrorText(build.errors);
        Q_EMIT changed();
        co_return;
    }
    // posting and the changed signal are set before the await, so the buttons are disabled while
    // the request runs.
    posting = true;
    error.reset();
    Q_EMIT changed();
    const SkedwirePostOutcome outcome = co_await SkedwireService::instance().postAlert(*build.body, m_apiKey);
    if (!self)
        co_return;
    posting = false;
    switch (outcome.status) {
    case SkedwirePostStatus::created:
        // A created reply without an alert still counts as announced, using an empty object, so
        // the dialog switches to the summary panel.
        announced = outcome.alert.value_or(SkedwireRecord::object());
        break;
    case SkedwirePostStatus::noKey:
    case SkedwirePostStatus::unauthorized:
        error = globallables::tr(LabelKey::skedwireErrKey);
        break;
    case SkedwirePostStatus::rejected:
        // The server's first error is shown, or the generic pass-match text when it sent none.
        error = outcome.errors.isEmpty() ? globallables::tr(LabelKey::skedwireErrPassMatch) : outcome.errors.first();
        break;
    case SkedwirePostStatus::networkError:
    case SkedwirePostStatus::serverError:
        error = globallables::tr(LabelKey::skedwireErrNetwork);
        break;
    }
    // Every outcome clears posting and ends with one redraw.
    Q_EMIT changed();
}

// ---- outcome panel -------------------------------------------------------

namespace {

QString dayMonthTime(const QDateTime &time)
{
    // Converted to UTC and shown as day-month and hours:minutes with no year, and the callers add
    // the " UTC" suffix.
    return time.toUTC().toString(QStringLiteral("dd-MM HH:mm"));
}

QLabel *smallBold(const QString &text, QWidget *parent)
{
    // Bold at 90% of the label's default size, used for every field caption.
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.9);
    label->setFont(f);
    return label;
}

} // namespace

std::optional<QUrl> SkedwireAnnouncedPanel::viewUrl(const SkedwireRecord &record)
{
    const QString text = skedwire_parse::str(record, {"url"});
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// Builds a read-only summary of the posted alert. Every row appears only when its field is present
// and not empty, so a sparse reply gives a short panel.
SkedwireAnnouncedPanel::SkedwireAnnouncedPanel(SkedwireRecord record, QString languageCode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("skedwireAnnouncedPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QHBoxLayout();
    auto *check = new QLabel(QString(QChar(0xE86C)), this);
    check->setFont(material_icons::font(28));
    check->setStyleSheet(QStringLiteral("color: #2e7d32;"));
    heading->addWidget(check);
    heading->addWidget(new QLabel(globallables::tr(LabelKey::skedwirePosted, languageCode), this), 1);
    layout->addLayout(heading);

    // Callsign and satellite name are joined by a middle dot, and the line is left out when both
    // are empty.
    QStringList top;
    const QString call = skedwire_parse::str(record, {"callsign"});
    if (!call.isEmpty())
        top.append(call);
    if (record.is_object() && record.contains("satellite") && record["satellite"].is_object()) {
        const QString name = skedwire_parse::str(record["satellite"], {"name"});
        if (!name.isEmpty())
            top.append(name);
    }
    if (!top.isEmpty()) {
        auto *line = new QLabel(top.join(QStringLiteral("  \u00b7  ")), this);
        line->setObjectName(QStringLiteral("skedwireAnnouncedTitle"));
        QFont f = line->font();
        f.setBold(true);
        line->setFont(f);
        layout->addWidget(line);
    }

    auto addRow = [&](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout();
        row->addWidget(smallBold(label, this));
        auto *v = new QLabel(value, this);
        v->setObjectName(QStringLiteral("skedwireAnnouncedValue"));
        v->setWordWrap(true);
        row->addWidget(v, 1);
        layout->addLayout(row);
    };
    if (record.is_object()) {
        // A grid array is joined with commas, a single value is shown as its text, and a null
        // value is skipped.
        if (const auto grids = record.find("grids"); grids != record.end() && !grids->is_null()) {
            QString text;
            if (grids->is_array()) {
                QStringList parts;
                for (const auto &g : *grids)
                    parts.append(skedwire_parse::valueText(g));
                text = parts.join(QStringLiteral(", "));
            } else {
                text = skedwire_parse::valueText(*grids);
            }
            if (!text.isEmpty())
                addRow(globallables::tr(LabelKey::skedwireGridsLabel, languageCode), text);
        }
        // Zone-less times are UTC here, as everywhere the service's times are read.
        if (const auto aos = skedwire_parse::skedwireParseUtcLoose(skedwire_parse::str(record, {"aos_at"})))
            addRow(QStringLiteral("AOS"), dayMonthTime(*aos) + QStringLiteral(" UTC"));
        if (const auto los = skedwire_parse::skedwireParseUtcLoose(skedwire_parse::str(record, {"los_at"})))
            addRow(QStringLiteral("LOS"), dayMonthTime(*los) + QStringLiteral(" UTC"));
        // Shown only when the value is numeric, with one decimal place.
        if (const auto el = record.find("max_elevation"); el != record.end() && el->is_number())
            addRow(QStringLiteral("Max el"), QString::number(el->get<double>(), 'f', 1) + QStringLiteral("\u00b0"));
        const QString mode = skedwire_parse::str(record, {"mode"});
        if (!mode.isEmpty())
            addRow(globallables::tr(LabelKey::skedwireModeLabel, languageCode), mode);
        const QString mhz = skedwire_parse::str(record, {"mhz"});
        if (!mhz.isEmpty()) {
            QString text = mhz + QStringLiteral(" MHz");
            // The direction is compared case-insensitively, and any value other than up or down
            // adds no arrow.
            const QString dir = skedwire_parse::str(record, {"mhz_direction"}).toLower();
            if (dir == QLatin1String("up"))
                text += QStringLiteral(" \u2191");
            else if (dir == QLatin1String("down"))
                text += QStringLiteral(" \u2193");
            addRow(QStringLiteral("Freq"), text);
        }
    }
    if (!skedwire_parse::str(record, {"url"}).isEmpty()) {
        auto *link = new QPushButton(globallables::tr(LabelKey::skedwireViewOnSkedwire, languageCode), this);
        link->setObjectName(QStringLiteral("skedwireViewOnSkedwire"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        // Worked out once and captured by value, so the click handler does not read the record
        // again.
        const std::optional<QUrl> url = viewUrl(record);
        connect(link, &QPushButton::clicked, this, [url] {
            // Only a web address from the reply is opened; anything else does nothing.
            if (url)
                url_launcher::launch(*url);
        });
        layout->addWidget(link, 0, Qt::AlignLeading);
    }
    // Packed at the top: the dialog keeps the height of the form it replaced.
    layout->addStretch(1);
}

// ---- dialog --------------------------------------------------------------

SkedwireAnnounceSheet::SkedwireAnnounceSheet(QString apiKey, QWidget *parent)
    : QDialog(parent), m_state(new SkedwireAnnounceSheetState(std::move(apiKey), this))
{
    // The state is the dialog's child, so it is destroyed with the dialog, and the QPointers in
    // pending coroutines then see null.
    setObjectName(QStringLiteral("skedwireAnnounceSheet"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QHBoxLayout();
    auto *icon = new QLabel(QString(QChar(material_icons::megaphone)), this);
    icon->setFont(material_icons::font(24));
    header->addWidget(icon);
    m_title = new QLabel(this);
    QFont f = m_title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    m_title->setFont(f);
    header->addWidget(m_title, 1);
    layout->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    // The scroll area holds m_middle, the one slot that redraw empties and refills.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *middle = new QWidget(scroll);
    m_middle = new QVBoxLayout(middle);
    m_middle->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(middle);
    layout->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("skedwireCancel"));
    m_post = new QPushButton(this);
    m_post->setObjectName(QStringLiteral("skedwirePost"));
    m_post->setDefault(true);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("skedwireClose"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_post);
    actions->addWidget(m_close);
    layout->addLayout(actions);

    // Cancel rejects and Close accepts, and redraw shows only Cancel and Post or only Close.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // Typed text is copied into the state before posting. Errors escaping the coroutine reach an
    // empty handler, and post reports its own failures through error.
    connect(m_post, &QPushButton::clicked, this, [this] {
        readFields();
        QPointer<SkedwireAnnounceSheetState> st(m_state);
        async_util::detach([st]() -> QCoro::Task<> {
            if (st)
                co_await st->post();
        }, [](const QString &) {});
    });
    connect(m_state, &SkedwireAnnounceSheetState::changed, this, &SkedwireAnnounceSheet::redraw);

    // Capped at 82% of the primary screen's available height. For example, 1000 px available
    // allows 820.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setMaximumHeight(int(screen->availableGeometry().height() * 0.82));
    resize(460, 640);
    // Builds the form at once from the empty state, and the changed signal from loadDefaults then
    // redraws it with the defaults.
    rebuild();
    QPointer<SkedwireAnnounceSheetState> st(m_state);
    async_util::detach([st]() -> QCoro::Task<> {
        if (st)
            co_await st->loadDefaults();
    }, [](const QString &) {});
}

void SkedwireAnnounceSheet::rebuild()
{
    // Called again on language change, so direction and texts follow the current language, and the
    // content is redrawn in it.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(globallables::tr(LabelKey::skedwireSheetTitle));
    m_title->setText(globallables::tr(LabelKey::skedwireSheetTitle));
    m_cancel->setText(globallables::tr(LabelKey::btnCancel));
    m_close->setText(globallables::tr(LabelKey::btnClose));
    redraw();
}

void SkedwireAnnounceSheet::readFields()
{
    // Each field is read only if the form has created it.
    if (m_callsignField)
        m_state->callsign = m_callsignField->text();
    if (m_gridsField)
        m_state->grids = m_gridsField->text();
    if (m_commentField)
        m_state->comment = m_commentField->toPlainText();
}

void SkedwireAnnounceSheet::redraw()
{
    const SkedwireAnnounceSheetState &s = *m_state;
    // Once an alert is announced the dialog only offers Close.
    const bool done = s.announced.has_value();
    m_cancel->setVisible(!done);
    m_post->setVisible(!done);
    m_close->setVisible(done);
    m_cancel->setEnabled(!s.posting);
    // Post needs a selected pass and no post already in flight.
    m_post->setEnabled(!s.posting && s.selectedPass.has_value());
    m_post->setText(globallables::tr(s.posting ? LabelKey::skedwirePosting : LabelKey::skedwirePostButton));

    if (m_content) {
        // Out of the dialog at once; deleted later, as a click on it may still be on the stack.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // The widgets are rebuilt from the state on every change. Because the fields write into the
    // state as they are edited, typed text survives the rebuild.
    m_content = done ? new SkedwireAnnouncedPanel(*s.announced, GlobalData::languageCode) : buildForm();
    m_middle->addWidget(m_content);
}

QWidget *SkedwireAnnounceSheet::buildForm()
{
    const SkedwireAnnounceSheetState &s = *m_state;
    // Created without a parent, and m_middle->addWidget in redraw takes it into the scroll area.
    auto *form = new QWidget();
    form->setObjectName(QStringLiteral("skedwireForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(smallBold(globallables::tr(LabelKey::skedwireSatellite), form));
    auto *satRow = new QHBoxLayout();
    auto *satellites = new QComboBox(form);
    satellites->setObjectName(QStringLiteral("skedwireSatellites"));
    // The sheet scrolls; passing over a list must not pick another value.
    focus_wheel::takeWheelOnlyWhenFocused(satellites);
    satellites->addItems(s.satellites);
    if (s.selectedSatellite)
        satellites->setCurrentText(*s.selectedSatellite);
    // Changing the satellite during a search is blocked, since selectSatellite would clear passes
    // the search is about to fill.
    satellites->setEnabled(!s.searching);
    satRow->addWidget(satellites, 1);
    auto *find = new QPushButton(globallables::tr(LabelKey::skedwireFindPasses), form);
    find->setObjectName(QStringLiteral("skedwireFindPasses"));
    find->setEnabled(!s.searching && s.selectedSatellite.has_value());
    satRow->addWidget(find);
    layout->addLayout(satRow);
    // Queued, so the state change and the rebuild it triggers run after the combo box has finished
    // handling the activation.
    connect(satellites, &QComboBox::textActivated, m_state, &SkedwireAnnounceSheetState::selectSatellite,
            Qt::QueuedConnection);
    // m_state is the context, so the connection ends if the state is destroyed.
    connect(find, &QPushButton::clicked, m_state, [this] {
        readFields();
        QPointer<SkedwireAnnounceSheetState> st(m_state);
        async_util::detach([st]() -> QCoro::Task<> {
            if (st)
                co_await st->findPasses();
        }, [](const QString &) {});
    });

    // Shows a spinner while searching, else the pass tiles when there are passes. Otherwise the
    // no-passes text appears, but only when no pass is selected and no error is shown, which is
    // also the case before any search.
    if (s.searching) {
        auto *row = new QHBoxLayout();
        auto *spinner = new QProgressBar(form);
        // A 0..0 range makes the bar an indeterminate busy indicator.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setMaximumWidth(48);
        row->addWidget(spinner);
        row->addWidget(new QLabel(globallables::tr(LabelKey::skedwireSearchingPasses), form), 1);
        layout->addLayout(row);
    } else if (!s.passes.isEmpty()) {
        layout->addWidget(smallBold(globallables::tr(LabelKey::skedwireSelectPass), form));
        // At most maxOfferedPasses tiles are shown even when more passes were kept.
        const int offered = std::min<int>(int(s.passes.size()), SkedwireAnnounceSheetState::maxOfferedPasses);
        for (int i = 0; i < offered; ++i) {
            const PassRecord &pass = s.passes.at(i);
            auto *tile = new QRadioButton(form);
            tile->setObjectName(QStringLiteral("skedwirePassTile"));
            tile->setChecked(s.selectedPass == i);
            // Uses the "aos" field, falls back to "start", and shows a dash when neither parses.
            std::optional<QDateTime> aos = skedwire_parse::skedwireParseUtcLoose(skedwire_parse::str(pass, {"aos"}));
            if (!aos)
                aos = skedwire_parse::skedwireParseUtcLoose(skedwire_parse::str(pass, {"start"}));
            QString first = aos ? dayMonthTime(*aos) + QStringLiteral(" UTC") : QStringLiteral("\u2014");
            double maxEl = 0;
            if (const auto el = pass.find("max_elevation"); el != pass.end() && el->is_number())
                maxEl = el->get<double>();
            // A missing or non-numeric elevation shows as 0, and values are rounded. For example,
            // 47.6 shows as "max 48°".
            QString second = QStringLiteral("max ") + QString::number(std::lround(maxEl)) + QStringLiteral("\u00b0");
            if (const auto peak = skedwire_alert::skedwireMaxAtFromPass(pass))
                second += QStringLiteral("  \u00b7  peak ") + dayMonthTime(*peak);
            tile->setText(first + QLatin1Char('\n') + second);
            // Each tile captures its own index, and the call is queued because selectPass triggers
            // a redraw that replaces this tile.
            connect(tile, &QRadioButton::clicked, m_state, [this, i] { m_state->selectPass(i); }, Qt::QueuedConnection);
            layout->addWidget(tile);
        }
    } else if (!s.selectedPass && !s.error) {
        auto *none = new QLabel(globallables::tr(LabelKey::skedwireNoPasses), form);
        none->setObjectName(QStringLiteral("skedwireNoPasses"));
        none->setWordWrap(true);
        layout->addWidget(none);
    }

    layout->addWidget(smallBold(globallables::tr(LabelKey::skedwireCallsignLabel), form));
    m_callsignField = new QLineEdit(s.callsign, form);
    m_callsignField->setObjectName(QStringLiteral("skedwireCallsign"));
    m_callsignField->setInputMethodHints(Qt::ImhUppercaseOnly);
    layout->addWidget(m_callsignField);
    // Writes through on every keystroke, so a redraw rebuilds the field with the text already
    // typed.
    connect(m_callsignField, &QLineEdit::textChanged, m_state, [this](const QString &t) { m_state->callsign = t; });

    layout->addWidget(smallBold(globallables::tr(LabelKey::skedwireGridsLabel), form));
    m_gridsField = new QLineEdit(s.grids, form);
    m_gridsField->setObjectName(QStringLiteral("skedwireGrids"));
    m_gridsField->setPlaceholderText(globallables::tr(LabelKey::skedwireGridsHint));
    layout->addWidget(m_gridsField);
    connect(m_gridsField, &QLineEdit::textChanged, m_state, [this](const QString &t) { m_state->grids = t; });

    layout->addWidget(smallBold(globallables::tr(LabelKey::skedwireModeLabel), form));
    auto *mode = new QComboBox(form);
    mode->setObjectName(QStringLiteral("skedwireMode"));
    focus_wheel::takeWheelOnlyWhenFocused(mode);
    mode->addItem(globallables::tr(LabelKey::skedwireModeAuto), QString());
    // Each item's data is the mode text itself, while the automatic entry's data is empty.
    for (const char *m : {"SSB", "CW", "Data", "FM"})
        mode->addItem(QString::fromLatin1(m), QString::fromLatin1(m));
    // A stored mode not in the list makes findData return -1, which is clamped to 0 (automatic).
    // On change, empty data is stored as nullopt.
    mode->setCurrentIndex(s.mode ? std::max(0, mode->findData(*s.mode)) : 0);
    connect(mode, &QComboBox::currentIndexChanged, m_state, [this, mode](int) {
        const QString value = mode->currentData().toString();
        m_state->mode = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    });
    layout->addWidget(mode);

    layout->addWidget(smallBold(globallables::tr(LabelKey::skedwireCommentLabel), form));
    m_commentField = new QPlainTextEdit(s.comment, form);
    m_commentField->setObjectName(QStringLiteral("skedwireComment"));
    m_commentField->setPlaceholderText(globallables::tr(LabelKey::skedwireCommentHint));
    // Tall enough for two lines of text plus 16 px of frame and padding.
    m_commentField->setFixedHeight(m_commentField->fontMetrics().lineSpacing() * 2 + 16);
    layout->addWidget(m_commentField);
    m_counter = new QLabel(form);
    m_counter->setObjectName(QStringLiteral("skedwireCommentCounter"));
    auto updateCounter = [this] {
        if (!m_commentField || !m_counter)
            return;
        // Counts the trimmed text, so leading and trailing spaces do not count. Turns red once the
        // length exceeds maxCommentLength.
        const int length = int(m_commentField->toPlainText().trimmed().size());
        m_counter->setText(QStringLiteral("%1 / %2").arg(length).arg(skedwire_alert::maxCommentLength));
        m_counter->setStyleSheet(length > skedwire_alert::maxCommentLength ? QStringLiteral("color: #d32f2f;") : QString());
    };
    updateCounter();
    connect(m_commentField, &QPlainTextEdit::textChanged, m_state, [this] {
        if (m_commentField)
            m_state->comment = m_commentField->toPlainText();
    });
    // Two handlers on the same signal: one stores the text in the state and one updates the
    // counter.
    connect(m_commentField, &QPlainTextEdit::textChanged, m_counter, updateCounter);
    layout->addWidget(m_counter, 0, Qt::AlignTrailing);

    auto *chat = new QCheckBox(globallables::tr(LabelKey::skedwireChatLabel), form);
    chat->setObjectName(QStringLiteral("skedwireChat"));
    chat->setChecked(s.chatEnabled);
    connect(chat, &QCheckBox::toggled, m_state, [this](bool on) { m_state->chatEnabled = on; });
    layout->addWidget(chat);

    // The error is shown at the foot of the form, with its text colour picked for dark or light
    // mode.
    if (s.error) {
        auto *box = new QLabel(*s.error, form);
        box->setObjectName(QStringLiteral("skedwireError"));
        box->setWordWrap(true);
        box->setStyleSheet(QStringLiteral("QLabel { background: rgba(211,47,47,40); color: %1; border: 1px solid rgba(211,47,47,140);"
                                          " border-radius: 8px; padding: 8px; }")
                               .arg(GlobalData::darkModeEnabled ? QStringLiteral("#ffcdd2") : QStringLiteral("#b71c1c")));
        layout->addWidget(box);
    }
    // Pushes the form to the top when the scroll area is taller than its content.
    layout->addStretch(1);
    return form;
}
