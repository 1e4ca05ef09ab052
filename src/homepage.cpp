#include "homepage.h"

#include "api_hit_counter.h"
#include "compass_dialog.h"
#include "desk/desk_tracking_page.h"
#include "globaldata.h"
#include "globallables.h"
#include "grid_converter.h"
#include "myapp.h"
#include "notification_service.h"
#include "notifications_changed_notifier.h"
#include "pass_calendar.h"
#include "pass_list_csv.h"
#include "pass_list_picture.h"
#include "pass_readers.h"
#include "platform/async_util.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "satellite_settings_notifier.h"
#include "services/diagnostics_service.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/geo_look_card.h"
#include "widgets/material_icons.h"
#include "widgets/pass_card.h"
#include "widgets/pass_share_card.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QCompleter>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace homepage_detail {

constexpr int maxDuration = 72;

QString css(const QColor &c)
{
    return c.name(QColor::HexArgb);
}

QIcon glyphIcon(char16_t glyph, const QColor &color, int size)
{
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2.0);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setFont(material_icons::font(size));
    p.setPen(color);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(QChar(glyph)));
    return QIcon(pm);
}

// The 72 duration choices: the number is what goes into the field, the
// "N hours" text is what the panel shows.
class DurationOptionsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : maxDuration; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const QString option = QString::number(index.row() + 1);
        if (role == Qt::DisplayRole)
            return HomePage::durationOptionLabel(option);
        if (role == Qt::EditRole)
            return option;
        return {};
    }
};

// A satellite circling a small globe while the passes load.
class LoadingSatellite : public QWidget {
public:
    explicit LoadingSatellite(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(150);
        setMinimumWidth(150);
        m_timer.setInterval(40);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = std::fmod(m_angle + 4.0, 360.0);
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = rect().center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF2196F3));
        p.drawEllipse(c, 28, 28);
        p.setPen(QPen(QColor::fromRgba(0x8890A4AE), 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 60, 60);
        const double rad = m_angle * M_PI / 180.0;
        const QPointF sat(c.x() + 60 * std::cos(rad), c.y() + 60 * std::sin(rad));
        p.setFont(material_icons::font(26));
        p.setPen(QColor::fromRgba(0xFFF57C00));
        p.drawText(QRectF(sat.x() - 15, sat.y() - 15, 30, 30), Qt::AlignCenter, QString(QChar(material_icons::satellite)));
    }

private:
    QTimer m_timer;
    double m_angle = 0.0;
};

QLabel *fieldLabel(QWidget *parent)
{
    auto *l = new QLabel(parent);
    return l;
}

} // namespace homepage_detail

HomePage::HomePage(QWidget *parent)
    : QWidget(parent), m_http(new HttpClient(this)), m_n2yoService(m_http)
{
    buildUi();
    const QDateTime now = Clock::instance().nowLocal();
    m_startDateField->setText(pass_readers::formatDateForInput(now));
    m_startTimeField->setText(pass_readers::formatTimeForInput(now));

    runDetached([this] { return loadSavedSettings(); }, QStringLiteral("HomePage.loadSavedSettings"));
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("HomePage.loadScheduledNotifications"));
    // Exports a share cut short (or a crash) left behind.
    pass_list_csv::cleanupOldTempFiles();
    connect(&SatelliteSettingsNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadSavedSettings(); }, QStringLiteral("HomePage.onSettingsChanged"));
    });
    connect(&NotificationsChangedNotifier::instance(), &ChangeNotifier::changed, this, [this] {
        runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("HomePage.onNotificationsChanged"));
    });
    m_amsatScope = AmsatStatusService::instance().attachPageScope();
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && showsNoResults())
            followClockIfStartUntouched();
    });
    rebuild();
}

HomePage::~HomePage()
{
    // Closing the client ends a running request at once; it must find the page gone.
    m_disposed = true;
    m_countdownTimer.stop();
    m_http->close();
}

void HomePage::runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

void HomePage::buildUi()
{
    using namespace homepage_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    auto *background = new Background(body, this);
    outer->addWidget(background);

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    // Row 1: satellite menu and grid field.
    auto *row1 = new QHBoxLayout();
    m_satelliteButton = new QToolButton(body);
    m_satelliteButton->setObjectName(QStringLiteral("satelliteMenuButton"));
    m_satelliteButton->setPopupMode(QToolButton::InstantPopup);
    m_satelliteButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_satelliteButton->setMinimumHeight(28);
    m_satelliteButton->setMinimumWidth(170);
    m_satelliteMenu = new QMenu(m_satelliteButton);
    m_satelliteMenu->setMaximumHeight(300);
    m_satelliteMenu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }"));
    m_satelliteButton->setMenu(m_satelliteMenu);
    auto *gridBox = new QVBoxLayout();
    gridBox->setSpacing(2);
    m_gridLabel = fieldLabel(body);
    m_gridField = new QLineEdit(body);
    m_gridField->setObjectName(QStringLiteral("gridField"));
    m_gridField->setPlaceholderText(QStringLiteral("e.g. HF25ab12"));
    gridBox->addWidget(m_gridLabel);
    gridBox->addWidget(m_gridField);
    row1->addWidget(m_satelliteButton, 0, Qt::AlignBottom);
    row1->addLayout(gridBox, 1);
    column->addLayout(row1);

    // Row 2: start date and time, picked, never typed.
    auto *row2 = new QHBoxLayout();
    const auto pickerField = [&](QLabel *&label, QLineEdit *&field, const QString &name, const QString &hint,
                                 char16_t glyph, void (HomePage::*pick)()) {
        auto *box = new QVBoxLayout();
        box->setSpacing(2);
        label = fieldLabel(body);
        field = new QLineEdit(body);
        field->setObjectName(name);
        field->setReadOnly(true);
        field->setPlaceholderText(hint);
        QAction *open = field->addAction(glyphIcon(glyph, QColor::fromRgba(0xFF1976D2), 18), QLineEdit::TrailingPosition);
        connect(open, &QAction::triggered, this, pick);
        field->installEventFilter(this);
        box->addWidget(label);
        box->addWidget(field);
        row2->addLayout(box, 1);
    };
    pickerField(m_startDateLabel, m_startDateField, QStringLiteral("startDateField"), QStringLiteral("DD-MM-YYYY"),
                0xE935 /* calendar_today */, &HomePage::pickStartDate);
    pickerField(m_startTimeLabel, m_startTimeField, QStringLiteral("startTimeField"), QStringLiteral("HH:MM"),
                0xE8B5 /* schedule */, &HomePage::pickStartTime);
    column->addLayout(row2);

    // Row 3: duration.
    m_durationLabel = fieldLabel(body);
    m_durationField = new QLineEdit(m_durationText, body);
    m_durationField->setObjectName(QStringLiteral("durationField"));
    m_durationField->setPlaceholderText(QStringLiteral("1-72"));
    m_durationField->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *completer = new QCompleter(new DurationOptionsModel(this), this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(9);
    completer->popup()->setMaximumSize(200, 220);
    m_durationField->setCompleter(completer);
    connect(m_durationField, &QLineEdit::textChanged, this, &HomePage::onDurationFieldChanged);
    connect(m_durationField, &QLineEdit::textEdited, this, [this, completer](const QString &text) {
        if (text.isEmpty()) {
            completer->setCompletionPrefix(QString());
            completer->complete();
        }
    });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &) {
        m_durationField->clearFocus();
    });
    column->addWidget(m_durationLabel);
    column->addWidget(m_durationField);

    // Row 4: the request.
    m_requestButton = new QPushButton(body);
    m_requestButton->setObjectName(QStringLiteral("requestButton"));
    m_requestButton->setMinimumHeight(40);
    m_requestButton->setCursor(Qt::PointingHandCursor);
    connect(m_requestButton, &QPushButton::clicked, this, [this] {
        runDetached([this] { return submitRequest(); }, QStringLiteral("HomePage.submitRequest"));
    });
    column->addWidget(m_requestButton);

    // Row 5: the result area.
    m_results = new QStackedWidget(body);
    m_loadingView = new QWidget();
    auto *loadingColumn = new QVBoxLayout(m_loadingView);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new LoadingSatellite(m_loadingView), 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(m_loadingView);
    m_loadingText->setAlignment(Qt::AlignCenter);
    m_loadingText->setWordWrap(true);
    loadingColumn->addWidget(m_loadingText);
    loadingColumn->addStretch(2);
    m_results->addWidget(m_loadingView);

    auto *messageView = new QWidget();
    auto *messageColumn = new QVBoxLayout(messageView);
    m_resultMessage = new QLabel(messageView);
    m_resultMessage->setObjectName(QStringLiteral("resultMessage"));
    m_resultMessage->setAlignment(Qt::AlignCenter);
    m_resultMessage->setWordWrap(true);
    m_resultMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageColumn->addWidget(m_resultMessage);
    messageColumn->addStretch(1);
    m_results->addWidget(messageView);

    m_geoHolder = new QWidget();
    m_geoLayout = new QVBoxLayout(m_geoHolder);
    m_geoLayout->setContentsMargins(0, 4, 0, 0);
    m_geoLayout->addStretch(1);
    m_results->addWidget(m_geoHolder);

    // The pass list: the summary block above the scrolling cards.
    m_listPage = new QWidget();
    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    m_summaryLayout = new QVBoxLayout();
    m_summaryLayout->setContentsMargins(0, 0, 0, 0);
    listColumn->addLayout(m_summaryLayout);
    m_listView = new QScrollArea(m_listPage);
    m_listView->setWidgetResizable(true);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *listBody = new QWidget();
    listBody->setAutoFillBackground(false);
    listBody->setAttribute(Qt::WA_TranslucentBackground);
    m_listView->viewport()->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(8);
    m_listLayout->addStretch(1);
    m_listView->setWidget(listBody);
    // setWidget switches background filling on; the page gradient shows through instead.
    listBody->setAutoFillBackground(false);
    listColumn->addWidget(m_listView, 1);
    m_results->addWidget(m_listPage);

    auto *emptyView = new QWidget();
    auto *emptyColumn = new QVBoxLayout(emptyView);
    m_noDataText = new QLabel(emptyView);
    m_noDataText->setObjectName(QStringLiteral("noPassData"));
    m_noDataText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_noDataText);
    emptyColumn->addStretch(1);
    m_results->addWidget(emptyView);

    column->addWidget(m_results, 1);
}

bool HomePage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_startDateField)
            pickStartDate();
        else if (watched == m_startTimeField)
            pickStartTime();
    }
    return QWidget::eventFilter(watched, event);
}

QStringList HomePage::durationOptionsFor(const QString &typed)
{
    QStringList out;
    for (int i = 1; i <= homepage_detail::maxDuration; ++i) {
        const QString option = QString::number(i);
        if (typed.isEmpty() || option.startsWith(typed))
            out << option;
    }
    return out;
}

QString HomePage::durationOptionLabel(const QString &option)
{
    return option + (option == QLatin1String("1") ? QStringLiteral(" hour") : QStringLiteral(" hours"));
}

QString HomePage::requestButtonText(double minPassAngle)
{
    QString text = globallables::tr(LabelKey::homeGetPassesForSat);
    if (minPassAngle > 0) {
        const QString angle = QStringLiteral("(≥") + QString::number(minPassAngle, 'f', 1) + QStringLiteral("°)");
        // Isolated left to right in Arabic, or the mirrored sign would read "≤".
        text += QLatin1Char(' ')
            + (globallables::isRtlLang(GlobalData::languageCode) ? QChar(0x2066) + angle + QChar(0x2069) : angle);
    }
    return text;
}

void HomePage::onDurationFieldChanged(const QString &text)
{
    m_durationText = text;
    bool ok = false;
    const int hours = text.toInt(&ok);
    if (ok && hours >= 1 && hours <= homepage_detail::maxDuration)
        m_durationHours = hours;
}

void HomePage::setSatelliteText(const QString &text)
{
    m_satelliteText = text;
    m_satelliteButton->setText(text.isEmpty() ? QStringLiteral("Select Satellite") : text);
    rebuildSatelliteMenu();
    // The summary title names the satellite now in the field.
    buildSummaryStats();
}

void HomePage::rebuildSatelliteMenu()
{
    m_satelliteMenu->clear();
    if (m_enabledSatellites.isEmpty()) {
        QAction *none = m_satelliteMenu->addAction(QStringLiteral("No satellites enabled"));
        none->setEnabled(false);
        return;
    }
    auto *group = new QActionGroup(m_satelliteMenu);
    for (const QString &name : m_enabledSatellites) {
        QAction *item = m_satelliteMenu->addAction(name);
        item->setCheckable(true);
        item->setActionGroup(group);
        const bool current = name == m_satelliteText;
        item->setChecked(current);
        if (current) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        connect(item, &QAction::triggered, this, [this, name] { setSatelliteText(name); });
    }
}

void HomePage::setPickedStartDate(const QDate &date)
{
    m_startTouched = true;
    m_startDateField->setText(pass_readers::formatDateForInput(QDateTime(date, QTime(0, 0))));
}

void HomePage::setPickedStartTime(const QTime &time)
{
    m_startTouched = true;
    m_startTimeField->setText(pass_readers::padZero(time.hour()) + QLatin1Char(':') + pass_readers::padZero(time.minute()));
}

void HomePage::pickStartDate()
{
    runDetached(
        [this]() -> QCoro::Task<> {
            const QPointer<HomePage> self(this);
            const QDate first(1957, 1, 1);
            const QDate last(2100, 1, 1);
            QDateTime initial = pass_readers::parseDateTime(m_startDateField->text(), QStringLiteral("00:00"));
            if (!initial.isValid())
                initial = Clock::instance().nowLocal();
            const QDate start = std::clamp(initial.date(), first, last);
            auto *dialog = new QDialog(this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setLayoutDirection(layoutDirection());
            auto *layout = new QVBoxLayout(dialog);
            auto *calendar = new QCalendarWidget(dialog);
            calendar->setDateRange(first, last);
            calendar->setSelectedDate(start);
            layout->addWidget(calendar);
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
            connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
            layout->addWidget(buttons);
            const QPointer<QCalendarWidget> cal(calendar);
            dialog->open();
            const int result = co_await qCoro(dialog, &QDialog::finished);
            if (!self || !cal || result != QDialog::Accepted)
                co_return;
            setPickedStartDate(cal->selectedDate());
        },
        QStringLiteral("HomePage.pickStartDate"));
}

void HomePage::pickStartTime()
{
    runDetached(
        [this]() -> QCoro::Task<> {
            const QPointer<HomePage> self(this);
            QTime initial;
            const QStringList parts = m_startTimeField->text().split(QLatin1Char(':'));
            if (parts.size() == 2) {
                bool okH = false, okM = false;
                const int h = parts[0].toInt(&okH);
                const int m = parts[1].toInt(&okM);
                if (okH && okM && h >= 0 && h < 24 && m >= 0 && m < 60)
                    initial = QTime(h, m);
            }
            if (!initial.isValid()) {
                const QTime now = Clock::instance().nowLocal().time();
                initial = QTime(now.hour(), now.minute());
            }
            auto *dialog = new QDialog(this);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            auto *layout = new QVBoxLayout(dialog);
            auto *edit = new QTimeEdit(initial, dialog);
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            layout->addWidget(edit);
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
            connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
            layout->addWidget(buttons);
            const QPointer<QTimeEdit> editor(edit);
            dialog->open();
            const int result = co_await qCoro(dialog, &QDialog::finished);
            if (!self || !editor || result != QDialog::Accepted)
                co_return;
            setPickedStartTime(editor->time());
        },
        QStringLiteral("HomePage.pickStartTime"));
}

QCoro::Task<> HomePage::loadSavedSettings()
{
    const QPointer<HomePage> self(this);
    try {
        const std::shared_ptr<PreferenceStore> store = co_await PreferenceStore::instance();
        if (!self)
            co_return;
        const QString grid = store->getString(QStringLiteral("default_grid_location")).value_or(QString());
        const double minAngle = store->getDouble(QStringLiteral("min_pass_angle")).value_or(0.0);
        QStringList enabled;
        for (const QString &name : SatelliteData::appSatellites())
            if (store->getBool(QStringLiteral("sat_") + name).value_or(false))
                enabled << name;

        if (m_satelliteText.isEmpty() && !enabled.isEmpty())
            m_satelliteText = enabled.first();
        const QString field = m_gridField->text().trimmed();
        if (m_loadedDefaultGrid && !field.isEmpty()) {
            // Follow a new default only while the operator kept the previous one.
            if (grid != *m_loadedDefaultGrid && field == *m_loadedDefaultGrid)
                m_gridField->setText(grid);
        } else {
            m_gridField->setText(grid);
        }
        m_loadedDefaultGrid = grid;
        m_minPassAngle = minAngle;
        m_enabledSatellites = enabled;
    } catch (const std::exception &) {
        if (!self)
            co_return;
        m_minPassAngle = 0.0;
        m_enabledSatellites.clear();
    }
    setSatelliteText(m_satelliteText);
    m_requestButton->setText(requestButtonText(m_minPassAngle));
}

QCoro::Task<> HomePage::loadScheduledNotifications()
{
    const QPointer<HomePage> self(this);
    const QList<ScheduledNotification> alerts = co_await NotificationService::instance().getScheduledNotifications();
    if (!self)
        co_return;
    QSet<QString> keys;
    for (const ScheduledNotification &n : alerts)
        keys.insert(notification_service::passAlertKey(n.satelliteName, n.aosTime));
    m_alertKeys = keys;
    refreshCards();
}

bool HomePage::showsNoResults() const
{
    return !m_isLoading && m_passes.isEmpty() && !m_geoLookAngle;
}

void HomePage::followClockIfStartUntouched()
{
    if (m_startTouched)
        return;
    const QDateTime now = Clock::instance().nowLocal();
    const QString date = pass_readers::formatDateForInput(now);
    const QString time = pass_readers::formatTimeForInput(now);
    if (m_startDateField->text() != date)
        m_startDateField->setText(date);
    if (m_startTimeField->text() != time)
        m_startTimeField->setText(time);
}

void HomePage::setError(const QString &text)
{
    m_errorMessage = text;
    refreshResultArea();
}

void HomePage::showSnackBar(const QString &text)
{
    AppSnackBar::autoTone(this, text);
}

QCoro::Task<> HomePage::submitRequest()
{
    const QPointer<HomePage> self(this);
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    followClockIfStartUntouched();

    const QString typed = m_satelliteText.trimmed();
    const QString grid = m_gridField->text().trimmed();
    if (typed.isEmpty() || grid.isEmpty()) {
        setError(globallables::tr(LabelKey::homeErrorNoSatOrGrid));
        co_return;
    }
    QString name;
    for (const QString &candidate : std::as_const(m_enabledSatellites)) {
        if (candidate.toUpper() == typed.toUpper()) {
            name = candidate;
            break;
        }
    }
    if (name.isEmpty()) {
        setError(QStringLiteral("Satellite \"") + typed + QStringLiteral("\" is not enabled in Settings or not supported"));
        co_return;
    }
    const std::optional<GridConverter::LatLon> position = GridConverter::parseLocation(grid);
    if (!position) {
        setError(QStringLiteral("Invalid location format. Please use a grid square (e.g., HF25ab12) or coordinates "
                                "(e.g., 40.7128,-74.0060)"));
        co_return;
    }
    if (SatelliteData::isGeostationary(name)) {
        m_geoLookAngle = geo_look_angle::geoLookAngleFor(name, position->latitude, position->longitude);
        m_geoSatelliteName = name;
        m_geoLocationText = grid;
        m_geoLatitude = position->latitude;
        m_geoLongitude = position->longitude;
        m_passes.clear();
        m_isLoading = false;
        m_errorMessage = m_geoLookAngle ? QString()
                                        : QStringLiteral("Satellite \"") + name + QStringLiteral("\" is not supported");
        rebuildPassList();
        co_return;
    }
    const QDateTime start = pass_readers::parseDateTime(m_startDateField->text(), m_startTimeField->text());
    if (!start.isValid()) {
        setError(QStringLiteral("Please enter valid date (DD-MM-YYYY) and time (HH:MM) formats"));
        co_return;
    }
    const QDateTime windowEnd = start.addSecs(qint64(m_durationHours) * 3600);
    const QDateTime now = Clock::instance().nowLocal();
    m_isLoading = true;
    m_errorMessage.clear();
    m_passes.clear();
    m_geoLookAngle.reset();
    rebuildPassList();

    try {
        const int days = pass_readers::requestDays(now, windowEnd);
        const QDateTime horizon = now.addMSecs(pass_readers::horizonMs);
        const QString horizonText =
            pass_readers::formatDateForInput(horizon) + QLatin1Char(' ') + pass_readers::formatTimeForInput(horizon);
        const QString daysText = QString::number(pass_readers::horizonDays);
        if (!(start < horizon)) {
            m_errorMessage = globallables::tr(LabelKey::homeErrorPastN2yoHorizon)
                                 .replace(QStringLiteral("{days}"), daysText)
                                 .replace(QStringLiteral("{date}"), horizonText);
            m_isLoading = false;
            refreshResultArea();
            co_return;
        }
        const bool cut = windowEnd > horizon;
        const QString note = globallables::tr(LabelKey::homeNoteCutAtN2yoHorizon)
                                 .replace(QStringLiteral("{days}"), daysText)
                                 .replace(QStringLiteral("{date}"), horizonText);

        co_await ApiHitCounter::checkAndResetIfNeeded();
        if (!self || self->m_disposed)
            co_return;
        co_await ApiHitCounter::incrementAndCheck(this);
        if (!self || self->m_disposed)
            co_return;
        const QList<PassRecord> records = co_await m_n2yoService.fetchRadioPasses(
            days, position->latitude, position->longitude, static_cast<int>(std::trunc(m_minPassAngle)), name);
        if (!self || self->m_disposed)
            co_return;
        m_passes = pass_readers::passesInWindow(records, start, windowEnd);
        m_isLoading = false;
        rebuildPassList();
        startCountdownTimer();
        co_await loadScheduledNotifications();
        if (!self || self->m_disposed)
            co_return;

        if (m_passes.isEmpty()) {
            QString text;
            if (m_minPassAngle > 0) {
                text = globallables::tr(LabelKey::homeErrorNoPassesAboveAngle)
                           .replace(QStringLiteral("{sat}"), name)
                           .replace(QStringLiteral("{angle}"), QString::number(m_minPassAngle, 'f', 1))
                    + QStringLiteral("\n\n") + globallables::tr(LabelKey::homeErrorTryLowerElevation);
            } else {
                text = globallables::tr(LabelKey::homeErrorNoPassesPeriod).replace(QStringLiteral("{sat}"), name)
                    + QStringLiteral("\n\n") + globallables::tr(LabelKey::homeErrorTryLongerDuration);
            }
            if (cut)
                text += QStringLiteral("\n\n") + note;
            setError(text);
        } else if (cut) {
            AppSnackBar::info(this, note, 8000);
        }
    } catch (const std::exception &error) {
        if (!self || self->m_disposed)
            co_return;
        m_errorMessage = N2YOService::mapErrorMessage(error);
        m_isLoading = false;
        refreshResultArea();
    }
}

void HomePage::startCountdownTimer()
{
    m_countdownTimer.stop();
    m_countdownTimer.start(1000, true, [this] { onCountdownTick(); });
}

void HomePage::onCountdownTick()
{
    if (m_passes.isEmpty())
        return;
    const QDateTime now = Clock::instance().nowLocal();
    const qsizetype before = m_passes.size();
    m_passes.removeIf([&now](const PassRecord &pass) { return pass_readers::isPassExpired(pass, now); });
    if (m_passes.size() != before) {
        rebuildPassList();
        if (m_passes.isEmpty())
            m_countdownTimer.stop();
        return;
    }
    refreshCards();
}

void HomePage::rebuildPassList()
{
    // Later: a card's own button may be what led here.
    for (PassCard *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (int i = 0; i < m_passes.size(); ++i) {
        PassCard *card = buildPassCard(m_passes.at(i), i);
        m_listLayout->insertWidget(m_listLayout->count() - 1, card);
        m_cards.append(card);
    }
    buildSummaryStats();

    delete m_geoCard;
    m_geoCard = nullptr;
    if (m_geoLookAngle) {
        auto *card = new GeoLookCard(
            m_geoSatelliteName, *m_geoLookAngle, m_minPassAngle, m_geoLocationText,
            [this] { runDetached([this] { return navigateToGeoAr(); }, QStringLiteral("HomePage.navigateToGeoAr")); },
            QStringLiteral("Track"));
        m_geoLayout->insertWidget(0, card);
        m_geoCard = card;
    }
    refreshResultArea();
}

QWidget *HomePage::currentResultView() const
{
    return m_results->currentWidget();
}

void HomePage::refreshResultArea()
{
    m_requestButton->setEnabled(!m_isLoading);
    if (m_isLoading) {
        m_loadingText->setText(globallables::tr(LabelKey::homeLoadingPassesFor)
                                   .replace(QStringLiteral("{sat}"), m_satelliteText.trimmed().toUpper()));
        m_results->setCurrentIndex(0);
    } else if (!m_errorMessage.isEmpty()) {
        m_resultMessage->setText(m_errorMessage);
        m_results->setCurrentIndex(1);
    } else if (m_geoLookAngle && m_geoCard) {
        m_results->setCurrentIndex(2);
    } else if (!m_passes.isEmpty()) {
        m_results->setCurrentIndex(3);
    } else {
        m_results->setCurrentIndex(4);
    }
}

void HomePage::rebuild()
{
    const bool dark = GlobalData::darkModeEnabled;
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor text = dark ? QColor::fromRgba(0xFFF0F8FF) : QColor::fromRgba(0xFF0D2B45);
    const QColor muted = dark ? QColor::fromRgba(0xFFB0BEC5) : QColor::fromRgba(0xFF455A64);
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    using homepage_detail::css;

    m_gridLabel->setText(QStringLiteral("Grid Location"));
    m_startDateLabel->setText(QStringLiteral("Start Date"));
    m_startTimeLabel->setText(QStringLiteral("Start Time"));
    m_durationLabel->setText(QStringLiteral("Duration (hours)"));
    for (QLabel *l : {m_gridLabel, m_startDateLabel, m_startTimeLabel, m_durationLabel}) {
        l->setFont(base.withSize(12).withWeight(QFont::Medium).font());
        l->setStyleSheet(QStringLiteral("color: %1;").arg(css(muted)));
    }
    const QString fieldCss = QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                            " padding: 6px 8px; }")
                                 .arg(css(ThemeColors::inputBackgroundColor()), css(text), css(ThemeColors::dialogBorderColor()));
    for (QLineEdit *f : {m_gridField, m_startDateField, m_startTimeField, m_durationField}) {
        f->setFont(base.withSize(14).withWeight(QFont::Normal).font());
        f->setStyleSheet(fieldCss);
    }
    m_satelliteButton->setFont(base.withSize(14).font());
    m_satelliteButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 6px 10px; }")
            .arg(css(ThemeColors::inputBackgroundColor()), css(text), css(ThemeColors::dialogBorderColor())));
    setSatelliteText(m_satelliteText);

    m_requestButton->setText(requestButtonText(m_minPassAngle));
    m_requestButton->setIcon(homepage_detail::glyphIcon(0xE8B6 /* search */, Qt::white, 20));
    m_requestButton->setFont(base.withSize(15).font());
    m_requestButton->setStyleSheet(QStringLiteral("QPushButton { background: #FF1976D2; color: white; border: none; border-radius: 8px; }"
                                                  "QPushButton:disabled { background: #FF90A4AE; }"));

    m_loadingText->setFont(base.withSize(14).font());
    m_loadingText->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
    m_resultMessage->setFont(base.withSize(14).withWeight(QFont::Medium).font());
    m_resultMessage->setStyleSheet(QStringLiteral("color: #FFE53935;"));
    m_noDataText->setText(globallables::tr(LabelKey::homeNoPassData));
    m_noDataText->setFont(base.withSize(14).withWeight(QFont::Normal).font());
    m_noDataText->setStyleSheet(QStringLiteral("color: %1;").arg(css(text)));
    refreshResultArea();

    // A rebuild by the shell follows the clock, as long as nothing is shown.
    if (showsNoResults())
        followClockIfStartUntouched();
    runDetached([this] { return loadScheduledNotifications(); }, QStringLiteral("HomePage.rebuild"));
}

void HomePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (showsNoResults())
        followClockIfStartUntouched();
}

// ---- Summary block and pass cards ----------------------------------------

void HomePage::buildSummaryStats()
{
    using homepage_detail::css;
    if (!m_summary) {
        auto *block = new QFrame(m_listPage);
        block->setObjectName(QStringLiteral("passSummary"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(4);
        auto *top = new QHBoxLayout();
        top->setSpacing(6);
        m_summaryTitle = new QLabel(block);
        m_summaryTitle->setObjectName(QStringLiteral("summaryTitle"));
        m_summaryTitle->setWordWrap(true);
        const auto smallButton = [block](const QString &name) {
            auto *b = new QToolButton(block);
            b->setObjectName(name);
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setCursor(Qt::PointingHandCursor);
            return b;
        };
        m_screenshotButton = smallButton(QStringLiteral("screenshotButton"));
        m_exportCsvButton = smallButton(QStringLiteral("exportCsvButton"));
        connect(m_screenshotButton, &QToolButton::clicked, this, [this] {
            runDetached([this] { return shareAsImage(); }, QStringLiteral("HomePage.shareAsImage"));
        });
        connect(m_exportCsvButton, &QToolButton::clicked, this, [this] {
            runDetached([this] { return exportPassPredictions(); }, QStringLiteral("HomePage.exportPassPredictions"));
        });
        top->addWidget(m_summaryTitle, 1);
        top->addWidget(m_screenshotButton);
        top->addWidget(m_exportCsvButton);
        column->addLayout(top);
        auto *second = new QHBoxLayout();
        second->setSpacing(16);
        m_summaryTotal = new QLabel(block);
        m_summaryTotal->setObjectName(QStringLiteral("summaryTotal"));
        m_summaryBest = new QLabel(block);
        m_summaryBest->setObjectName(QStringLiteral("summaryBest"));
        second->addWidget(m_summaryTotal);
        second->addWidget(m_summaryBest);
        second->addStretch(1);
        column->addLayout(second);
        m_summaryLayout->addWidget(block);
        m_summary = block;
    }

    m_summary->setVisible(!m_passes.isEmpty());
    const TextStyle base = FontConstants::tarn_GlobalFontStyle();
    const QColor value = PassCard::valueColor();
    m_summary->setStyleSheet(QStringLiteral("QFrame#passSummary { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(css(ThemeColors::cardBackgroundColor()), css(ThemeColors::dialogBorderColor())));
    m_summaryTitle->setText(QStringLiteral("<<<  ") + m_satelliteText.trimmed().toUpper() + QStringLiteral(" Pass Summary  >>>"));
    m_summaryTitle->setFont(base.withSize(15).withWeight(QFont::Bold).font());
    m_summaryTitle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(value)));

    const QString buttonCss = QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 6px;"
                                             " padding: 3px 8px; }"
                                             "QToolButton:disabled { background: #FF90A4AE; }");
    m_screenshotButton->setText(QStringLiteral("Screenshot"));
    m_screenshotButton->setIcon(homepage_detail::glyphIcon(0xE3F4 /* image */, Qt::white, 16));
    m_screenshotButton->setStyleSheet(buttonCss.arg(QStringLiteral("#FF5E35B1")));
    // Reflects a running picture export: a second tap would be ignored anyway.
    m_screenshotButton->setEnabled(!m_isExportingImage);
    m_exportCsvButton->setText(QStringLiteral("Export CSV"));
    m_exportCsvButton->setIcon(homepage_detail::glyphIcon(0xE80D /* share */, Qt::white, 16));
    m_exportCsvButton->setStyleSheet(buttonCss.arg(QStringLiteral("#FF1976D2")));
    for (QToolButton *b : {m_screenshotButton, m_exportCsvButton})
        b->setFont(base.withSize(12).withWeight(QFont::DemiBold).font());

    m_summaryTotal->setText(QStringLiteral("Total Passes: ") + QString::number(m_passes.size()));
    m_summaryTotal->setFont(base.withSize(13).withWeight(QFont::DemiBold).font());
    m_summaryTotal->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(value)));
    std::optional<double> best;
    for (const PassRecord &pass : std::as_const(m_passes)) {
        const std::optional<double> el = pass_readers::getMaxElevation(pass);
        if (el && (!best || *el > *best))
            best = el;
    }
    m_summaryBest->setVisible(best.has_value());
    m_summaryBest->setText(best ? QStringLiteral("Best Elevation: ") + QString::number(*best, 'f', 1) + QStringLiteral("°")
                                : QString());
    m_summaryBest->setFont(base.withSize(13).withWeight(QFont::DemiBold).font());
    m_summaryBest->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                     .arg(GlobalData::darkModeEnabled ? QStringLiteral("#FF81C784") : QStringLiteral("#FF2E7D32")));
}

QString HomePage::satelliteForPass(const PassRecord &pass) const
{
    const QString name = pass_readers::getSatelliteName(pass);
    return name.isEmpty() ? m_satelliteText.trimmed().toUpper() : name;
}

namespace homepage_detail {

// An AOS or LOS text as a local date-time; invalid when it does not parse.
QDateTime localTime(const std::optional<QString> &text)
{
    if (!text)
        return QDateTime();
    const QDateTime t = pass_readers::parseIso(*text);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

// Resumes once the object is gone (a pushed page is deleted when popped).
// QCoro's signal awaiter cannot wait for destroyed: it queues the resumption
// on the object itself, which is discarded with it.
struct DestroyedAwaiter {
    QPointer<QObject> object;
    bool await_ready() const noexcept { return object.isNull(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        QObject::connect(object.data(), &QObject::destroyed, qApp,
                         [h] { QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection); });
    }
    void await_resume() const noexcept {}
};

} // namespace homepage_detail

QString HomePage::alertKeyFor(const PassRecord &pass) const
{
    const QDateTime aos = homepage_detail::localTime(pass_readers::aosText(pass));
    if (!aos.isValid())
        return QString();
    return notification_service::passAlertKey(satelliteForPass(pass), aos);
}

PassCard *HomePage::buildPassCard(const PassRecord &pass, int index)
{
    const QString key = alertKeyFor(pass);
    auto *card = new PassCard(pass, index, m_satelliteText, !key.isEmpty() && m_alertKeys.contains(key));
    const QPointer<PassCard> guard(card);
    // Each action reads the card's own record: the list may have moved on meanwhile.
    connect(card, &PassCard::compassTapped, this, [this, guard] {
        if (guard)
            showCompassDialog(guard->pass());
    });
    connect(card, &PassCard::bellTapped, this, [this, guard] {
        if (guard)
            runDetached([this, pass = guard->pass()] { return toggleNotification(pass); },
                        QStringLiteral("HomePage.toggleNotification"));
    });
    connect(card, &PassCard::calendarTapped, this, [this, guard] {
        if (guard)
            addToCalendar(guard->pass());
    });
    connect(card, &PassCard::shareTapped, this, [this, guard] {
        if (guard)
            runDetached([this, pass = guard->pass(), index = guard->index()] { return sharePassCard(pass, index); },
                        QStringLiteral("HomePage.sharePassCard"));
    });
    connect(card, &PassCard::trackTapped, this, [this, guard] {
        if (guard)
            runDetached([this, pass = guard->pass()] { return navigateToARTracking(pass); },
                        QStringLiteral("HomePage.navigateToARTracking"));
    });
    return card;
}

void HomePage::refreshCards()
{
    for (PassCard *card : std::as_const(m_cards)) {
        card->refreshCountdown();
        const QString key = alertKeyFor(card->pass());
        card->setAlertSet(!key.isEmpty() && m_alertKeys.contains(key));
    }
}

void HomePage::setPassesForTests(const QList<PassRecord> &passes)
{
    m_passes = passes;
    m_isLoading = false;
    m_errorMessage.clear();
    m_geoLookAngle.reset();
    rebuildPassList();
    if (!m_passes.isEmpty())
        startCountdownTimer();
}

// ---- Card actions ----------------------------------------------------------

void HomePage::showCompassDialog(const PassRecord &pass)
{
    const auto [aosAz, losAz] = pass_readers::getAosLosAzimuth(pass);
    std::optional<nlohmann::ordered_json> samples;
    if (const auto it = pass.find("pass"); it != pass.end() && it->is_object()) {
        if (const auto track = it->find("az_el_time"); track != it->end() && track->is_array())
            samples = *track;
    }
    std::optional<QDateTime> start;
    const QDateTime t = homepage_detail::localTime(pass_readers::getPassText(
        pass, {QStringLiteral("startUTC"), QStringLiteral("start_utc"), QStringLiteral("aos"), QStringLiteral("start")}));
    if (t.isValid())
        start = t;
    auto *dialog = new CompassDialog(aosAz, losAz, pass_readers::getMaxElevation(pass), samples, satelliteForPass(pass),
                                     start, m_gridField->text().trimmed(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QCoro::Task<> HomePage::toggleNotification(PassRecord pass)
{
    const std::optional<QString> aosText = pass_readers::aosText(pass);
    if (!aosText)
        co_return;
    const QPointer<HomePage> self(this);
    QString key;
    try {
        const QDateTime aos = homepage_detail::localTime(aosText);
        if (!aos.isValid())
            throw std::runtime_error("unreadable AOS");
        const QString name = satelliteForPass(pass);
        const QString candidate = notification_service::passAlertKey(name, aos);
        // A second tap while the first runs is ignored.
        if (m_alertTogglesInFlight.contains(candidate))
            co_return;
        key = candidate;
        m_alertTogglesInFlight.insert(key);

        if (m_alertKeys.contains(key)) {
            const QList<ScheduledNotification> stored = co_await NotificationService::instance().getScheduledNotifications();
            for (const ScheduledNotification &n : stored) {
                if (notification_service::passAlertKey(n.satelliteName, n.aosTime) == key) {
                    co_await NotificationService::instance().cancelNotification(n.id);
                    break;
                }
            }
            NotificationsChangedNotifier::instance().notifyListeners();
            if (self && !m_disposed) {
                m_alertKeys.remove(key);
                refreshCards();
                showSnackBar(globallables::tr(LabelKey::lblSuccess) + QStringLiteral(": ") + name);
            }
        } else {
            const PassAlertBlock block = co_await NotificationService::instance().checkBeforeSettingAlert();
            if (self && !m_disposed && block != PassAlertBlock::none)
                AppSnackBar::warn(this, notification_service::passAlertBlockedText(block, GlobalData::languageCode), 6000);
            // PassAlertBlock::none never comes on this computer: it has no alert scheduler to hand a new alert to.
        }
    } catch (...) {
        if (self && !m_disposed)
            showSnackBar(globallables::tr(LabelKey::snackOpFailed));
    }
    if (self && !key.isEmpty())
        m_alertTogglesInFlight.remove(key);
}

int HomePage::getSatelliteIdFromName(const QString &name)
{
    return SatelliteData::getNoradId(name).value_or(25544);
}

QCoro::Task<> HomePage::openDeskTracking(DeskTrackingRequest request)
{
    if (m_disposed)
        co_return;
    QWidget *page = m_deskPageFactory
        ? m_deskPageFactory(request)
        : new DeskTrackingPage(request.noradId, request.satelliteName, request.latitude, request.longitude,
                               request.aos, request.los);
    if (!page)
        co_return;
    const QPointer<QWidget> pushed(page);
    if (m_pagePusher)
        m_pagePusher(page, request.satelliteName);
    else if (MyApp *app = MyApp::instance())
        app->push(page, request.satelliteName);
    else
        delete page;
    // The root window deletes the page when it is popped.
    homepage_detail::DestroyedAwaiter closed{pushed.data()};
    co_await closed;
}

QCoro::Task<> HomePage::navigateToARTracking(PassRecord pass)
{
    const QPointer<HomePage> self(this);
    const QString name = pass_readers::getSatelliteName(pass);
    if (name.isEmpty()) {
        AppSnackBar::warn(this, QStringLiteral("Satellite name not available for this pass"), 2000);
        co_return;
    }
    const int noradId = getSatelliteIdFromName(name);
    const QString grid = m_gridField->text().trimmed();
    if (grid.isEmpty()) {
        AppSnackBar::warn(this, QStringLiteral("Location not set. Please enter a grid location in the form above."), 3000);
        co_return;
    }
    const std::optional<GridConverter::LatLon> position = GridConverter::parseLocation(grid);
    if (!position) {
        AppSnackBar::warn(this, QStringLiteral("Invalid grid location format. Please use format like HF25ab12"), 3000);
        co_return;
    }
    std::optional<QDateTime> aos;
    std::optional<QDateTime> los;
    const std::optional<QString> aosText = pass_readers::aosText(pass);
    const QDateTime aosTime = homepage_detail::localTime(aosText);
    // An AOS that is there but unreadable makes the whole window unknown.
    if (!aosText || aosTime.isValid()) {
        if (aosTime.isValid())
            aos = aosTime;
        const QDateTime losTime = homepage_detail::localTime(pass_readers::losText(pass));
        if (losTime.isValid())
            los = losTime;
    }
    if (!self || m_disposed)
        co_return;
    DeskTrackingRequest request{noradId, name, position->latitude, position->longitude, aos, los};
    co_await openDeskTracking(std::move(request));
}

QCoro::Task<> HomePage::navigateToGeoAr()
{
    const std::optional<int> id = SatelliteData::getNoradId(m_geoSatelliteName);
    if (!id || m_disposed)
        co_return;
    DeskTrackingRequest request{*id, m_geoSatelliteName, m_geoLatitude, m_geoLongitude, std::nullopt, std::nullopt};
    co_await openDeskTracking(std::move(request));
}

void HomePage::addToCalendar(const PassRecord &pass)
{
    try {
        showSnackBar(pass_calendar::downloadIcsFile(pass, m_satelliteText, m_gridField->text()));
    } catch (...) {
        showSnackBar(globallables::tr(LabelKey::snackOpFailed));
    }
}

QCoro::Task<> HomePage::sharePassCard(PassRecord pass, int index)
{
    QPointer<QWidget> context(this);
    QString field = m_satelliteText;
    co_await pass_card_share::sharePass(context, std::move(pass), index, std::move(field));
}

QCoro::Task<> HomePage::shareAsImage()
{
    if (m_isExportingImage)
        co_return;
    if (m_passes.isEmpty()) {
        showSnackBar(globallables::tr(LabelKey::passesNoPassesToDisplay));
        co_return;
    }
    const QPointer<HomePage> self(this);
    m_isExportingImage = true;
    buildSummaryStats();
    try {
        pass_list_picture::ExportInput input;
        input.passes = m_passes;
        input.satelliteFieldText = m_satelliteText;
        const QDateTime start = pass_readers::parseDateTime(m_startDateField->text(), m_startTimeField->text());
        if (start.isValid())
            input.windowStartLocal = start;
        input.durationHours = m_durationHours;
        QPointer<QWidget> page(this);
        const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
        const QString text = co_await pass_list_picture::exportPassListPicture(std::move(input), page, origin);
        if (self && !m_disposed && !text.isEmpty())
            showSnackBar(text);
    } catch (...) {
        // The export answers its own failures; nothing else is expected here.
    }
    if (self && !m_disposed) {
        m_isExportingImage = false;
        buildSummaryStats();
    }
}

QCoro::Task<> HomePage::exportPassPredictions()
{
    const QPointer<HomePage> self(this);
    QPointer<QObject> page(this);
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
    const QString text = co_await pass_list_csv::exportPassPredictions(m_passes, m_satelliteText, page, origin);
    if (self && !m_disposed && !text.isEmpty())
        showSnackBar(text);
}

#include "moc_homepage.cpp"
