/*
 * Builds the radio picker dialog and the coroutine that shows it. The constructor lays out the
 * title, search field, scrolling results and close button, then calls rebuild, which applies theme
 * fonts, colours and direction before calling fillResults. Each edit to the search goes through
 * setQuery to fillResults, which replaces the whole results widget with rows grouped by maker and
 * redoes the Tab order. A row click stores its id through choose and accepts the dialog.
 * showRigProfilePicker waits for the dialog to finish and reads that id, which is absent when the
 * dialog was rejected.
 */
#include "rig_control/widgets/rig_profile_picker.h"

#include "globaldata.h"
#include "globallables.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/dialog_result.h"
#include "widgets/dialog_text.h"
#include "widgets/material_icons.h"
#include "widgets/picker_field.h"

#include <QAbstractButton>
#include <QAction>
#include <QPainter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace rig_profile_picker_detail {

constexpr char16_t kIconSearch = 0xE8B6;

// Shown instead of kEmptyText when rig_profiles::isNoCatRadio says the query names one of these
// radios.
const QString kNoCatText = QStringLiteral(
    "The Yaesu FTM series (FTM-100/200/300/400/500) has no CAT/computer-control interface, so its frequency and mode "
    "cannot be read or set by an app. These radios are controlled from the front panel only.");
const QString kEmptyText = QStringLiteral("No matching radios.");

QFont textFont(double size, QFont::Weight weight)
{
    return FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(weight).font();
}

// Averages the two gradient ends channel by channel; for example, reds of 20 and 60 give 40.
QColor gradientMid()
{
    const auto g = ThemeColors::dialogGradient();
    return QColor((g[0].red() + g[1].red()) / 2, (g[0].green() + g[1].green()) / 2, (g[0].blue() + g[1].blue()) / 2);
}

// The badge colours: the theme's primary for radios confirmed on the air, a
// secondary for those written from the maker's documentation,
// each kept readable on both ends of the dialog gradient.
QColor badgeColour(RigSupportLevel level)
{
    const bool dark = GlobalData::darkModeEnabled;
    const QColor base = level == RigSupportLevel::verified ? QColor(dialog_text::link())
                                                           : (dark ? QColor(0xFF, 0xB7, 0x4D) : QColor(0x8A, 0x4B, 0x00));
    const auto g = ThemeColors::dialogGradient();
    // The result comes from readableOn, checked against both ends of the gradient rather than a
    // single background.
    return ThemeColors::readableOn(base, {g[0], g[1]});
}

// One tappable row: its height follows its wrapped note, and the current row
// and the row under the pointer are tinted.
class RigRowButton : public QAbstractButton {
public:
    RigRowButton(bool current, QWidget *parent) : QAbstractButton(parent), m_current(current)
    {
        // WA_Hover makes the row repaint when the pointer enters or leaves, so the underMouse tint
        // in paintEvent follows the pointer.
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
    // Sizing comes from the row's own layout, so the wrapped note's height-for-width reaches the
    // list layout. A row without a layout asks for no size.
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : -1; }

protected:
    // Return and Enter take the row as Space does; left to the dialog, they
    // would press its Close button and drop the choice.
    void keyPressEvent(QKeyEvent *event) override
    {
        // Auto-repeat is ignored, so holding the key picks only once.
        if (picker_field::picksOption(event) && !event->isAutoRepeat()) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = GlobalData::darkModeEnabled;
        QColor fill;
        // The current-row tint wins over the hover tint. A row that is neither is left unpainted,
        // so the dialog gradient shows through.
        if (m_current)
            fill = dark ? QColor(144, 202, 249, 56) : QColor(13, 71, 161, 31);
        else if (underMouse())
            fill = dark ? QColor(255, 255, 255, 26) : QColor(13, 43, 69, 20);
        if (!fill.isValid())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    const bool m_current;
};

} // namespace rig_profile_picker_detail

using namespace rig_profile_picker_detail;

// The dialog opens at its maximum size. rebuild at the end styles the widgets made here and fills
// the first list from the empty query.
RigProfilePickerDialog::RigProfilePickerDialog(QWidget *parent, Texts texts, QString currentProfileId)
    : GradientDialog(parent), m_texts(std::move(texts)), m_currentId(std::move(currentProfileId))
{
    setObjectName(QStringLiteral("rig_profile_picker"));
    setWindowTitle(m_texts.title);
    setMaximumSize(kMaxWidth, kMaxHeight);
    resize(kMaxWidth, kMaxHeight);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 18, 20, 12);
    outer->setSpacing(10);

    m_title = new QLabel(m_texts.title, this);
    m_title->setObjectName(QStringLiteral("rig_picker_title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    outer->addWidget(m_title);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("rig_picker_search"));
    m_search->setPlaceholderText(m_texts.searchHint);
    m_search->setClearButtonEnabled(true);
    // Radio names are not words: no completion or correction.
    m_search->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_search->setMinimumHeight(40);
    outer->addWidget(m_search);
    // Every edit replaces the whole result list through setQuery.
    connect(m_search, &QLineEdit::textChanged, this, &RigProfilePickerDialog::setQuery);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("rig_picker_results"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Tab stop of its own: it shows nothing focused, and it scrolls to each row Tab reaches.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(m_scroll, 1);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_close = new QPushButton(m_texts.closeLabel, this);
    m_close->setObjectName(QStringLiteral("rig_picker_close"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);
    // Rejecting leaves m_chosen empty, and that is how the caller tells a close from a pick.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    rebuild();
}

void RigProfilePickerDialog::rebuild()
{
    // The direction follows the app language, and Qt mirrors the layouts when it is right-to-left.
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    const QString text = dialog_text::primary();

    m_title->setFont(textFont(18, QFont::Bold));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(text));

    m_search->setFont(textFont(14, QFont::Normal));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                           " padding: 4px 8px; }")
                                .arg(ThemeColors::inputBackgroundColor().name(QColor::HexArgb), text, dialog_text::rule()));
    // rebuild can run more than once, so the previous search icon action is removed before a new
    // one is added; otherwise the icons would stack.
    for (QAction *a : m_search->actions())
        if (a->objectName() == QLatin1String("rig_picker_search_icon"))
            m_search->removeAction(a);
    // The icon uses the primary text colour, so it follows the theme on each rebuild.
    auto *icon = new QAction(material_icons::icon(kIconSearch, QColor(text), 20), QString(), m_search);
    icon->setObjectName(QStringLiteral("rig_picker_search_icon"));
    m_search->addAction(icon, QLineEdit::LeadingPosition);

    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_close->setFont(textFont(14, QFont::DemiBold));
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 8px 12px; }")
                               .arg(dialog_text::link()));
    // The list is refilled last, because its rows read the theme colours that were just set.
    fillResults();
}

void RigProfilePickerDialog::setQuery(const QString &query)
{
    // The query is kept so that rebuild, which refills from m_query, shows the same results.
    m_query = query;
    fillResults();
}

void RigProfilePickerDialog::fillResults()
{
    // The old list goes as a whole; its rows may be the sender of this call.
    if (m_results)
        m_scroll->takeWidget()->deleteLater();
    // The new list has no parent until setWidget hands it to the scroll area, which then owns it.
    m_results = new QWidget();
    m_results->setObjectName(QStringLiteral("rig_picker_list"));
    m_results->setAutoFillBackground(false);
    m_results->setStyleSheet(QStringLiteral("#rig_picker_list { background: transparent; }"));
    m_resultsLayout = new QVBoxLayout(m_results);
    m_resultsLayout->setContentsMargins(0, 0, 4, 0);
    m_resultsLayout->setSpacing(2);

    const QList<RigProfileInfo> found = rig_profiles::searchRigProfiles(m_query);
    if (found.isEmpty()) {
        // An empty result asks isNoCatRadio about the same query to choose between the two
        // messages.
        const bool noCat = rig_profiles::isNoCatRadio(m_query);
        auto *message = new QLabel(noCat ? kNoCatText : kEmptyText, m_results);
        message->setObjectName(noCat ? QStringLiteral("rig_picker_no_cat") : QStringLiteral("rig_picker_empty"));
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setFont(textFont(14, QFont::Normal));
        message->setStyleSheet(QStringLiteral("color: %1; padding: 12px 4px;").arg(dialog_text::muted()));
        m_resultsLayout->addWidget(message);
    } else {
        // Makers in the order of their first row, each with its rows in result order.
        QStringList makers;
        for (const RigProfileInfo &row : found)
            if (!makers.contains(row.maker))
                makers << row.maker;
        // For example, results Icom A, Yaesu B, Icom C give an Icom header over A and C, then a
        // Yaesu header over B. Each header's rows come from a fresh pass over found.
        for (const QString &maker : makers) {
            auto *header = new QLabel(maker, m_results);
            // Each header's object name carries the maker text after the prefix.
            header->setObjectName(QStringLiteral("rig_maker_") + maker);
            header->setTextFormat(Qt::PlainText);
            header->setFont(textFont(14, QFont::Bold));
            header->setStyleSheet(QStringLiteral("color: %1; padding: 10px 4px 2px 4px;").arg(dialog_text::primary()));
            m_resultsLayout->addWidget(header);
            for (const RigProfileInfo &row : found)
                if (row.maker == maker)
                    m_resultsLayout->addWidget(buildRow(row));
        }
    }
    // The stretch keeps the rows at the top when they are shorter than the view.
    m_resultsLayout->addStretch(1);
    m_scroll->setWidget(m_results);
    // Rows made after the close button would follow it in the Tab order: they
    // go between the search and the close button, in the order they show.
    QWidget *previous = m_search;
    // Only direct-child buttons are rows; headers and messages are labels and are skipped. With no
    // rows, the chain is just search, then close.
    for (QAbstractButton *row : m_results->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
    QWidget::setTabOrder(previous, m_close);
}

// Each row is a RigRowButton child of the current list, so it goes with the list when fillResults
// replaces it.
QWidget *RigProfilePickerDialog::buildRow(const RigProfileInfo &row)
{
    // Marks the row whose id matches the profile in use: it gets the tint and a bold name.
    const bool current = row.id == m_currentId;
    auto *button = new RigRowButton(current, m_results);
    button->setObjectName(QStringLiteral("rig_row_") + row.id);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("current", current);

    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto *name = new QLabel(row.name, button);
    name->setObjectName(QStringLiteral("rig_name"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(textFont(14, current ? QFont::Bold : QFont::Medium));
    name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::primary()));
    // The labels let mouse events through, so a click anywhere on the row reaches the button; the
    // note and badge do the same.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    if (row.note) {
        auto *note = new QLabel(*row.note, button);
        note->setObjectName(QStringLiteral("rig_note"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setFont(textFont(12, QFont::Normal));
        note->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::muted()));
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(note);
    }
    layout->addLayout(texts, 1);

    const QColor colour = badgeColour(row.supportLevel);
    auto *badge = new QLabel(row.supportLevel == RigSupportLevel::verified ? QStringLiteral("VERIFIED")
                                                                             : QStringLiteral("PER-SPEC"),
                             button);
    badge->setObjectName(QStringLiteral("rig_badge"));
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(textFont(10, QFont::Bold));
    badge->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 4px; padding: 1px 5px;"
                                        " background: transparent;")
                             .arg(colour.name()));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both badges take the same width, so the names line up.
    badge->setAlignment(Qt::AlignCenter);
    // The width of PER-SPEC in the badge font, plus 14, so VERIFIED centres in the same space.
    badge->setMinimumWidth(QFontMetrics(badge->font()).horizontalAdvance(QStringLiteral("PER-SPEC")) + 14);
    layout->addWidget(badge, 0, Qt::AlignVCenter);

    // The id is copied into the lambda because row is a reference that does not outlive this call.
    const QString id = row.id;
    connect(button, &QAbstractButton::clicked, this, [this, id] { choose(id); });
    return button;
}

void RigProfilePickerDialog::choose(const QString &id)
{
    // The id is stored before accept, so chosenProfileId already holds it when the finish callback
    // reads it.
    m_chosen = id;
    accept();
}

namespace rig_profile_picker {

QCoro::Task<std::optional<QString>> showRigProfilePicker(QWidget *context, QString closeLabel, QString currentProfileId,
                                                         QString searchHint, QString title)
{
    // A QPointer, so the finish callback and the cleanup below can see whether the dialog was
    // already destroyed with its parent.
    QPointer<RigProfilePickerDialog> dialog =
        new RigProfilePickerDialog(context, {std::move(title), std::move(searchHint), std::move(closeLabel)},
                                   std::move(currentProfileId));
    // The answer lives in a shared_ptr held by both the callback and the coroutine, so it outlives
    // the dialog. The callback copies the id while the dialog still exists.
    auto chosen = std::make_shared<std::optional<QString>>();
    dialog_result::Finished finished(dialog, [dialog, chosen](int) {
        if (dialog)
            *chosen = dialog->chosenProfileId();
    });
    // open() returns at once, and the coroutine then waits on finished instead of blocking in a
    // nested event loop.
    dialog->open();
    co_await finished;
    // Deleted later, once the result has been read, and only if it still exists.
    if (dialog)
        dialog->deleteLater();
    co_return *chosen;
}

} // namespace rig_profile_picker

#include "moc_rig_profile_picker.cpp"
