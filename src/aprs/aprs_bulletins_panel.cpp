/*
 * Gathers the bulletins carried by APRS stations into one flat list and shows it in a dialog.
 * collectEntries flattens each station's bulletin map into entries stamped with that station's
 * heard time, newest first. show takes that list once, opens the window-modal dialog built by
 * openDialog and waits until it is finished. Each row shows identifier, sender, an age label and
 * the wrapped text, and every age in one dialog is measured against the same instant.
 */
#include "aprs/aprs_bulletins_panel.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/clock.h"
#include "widgets/dialog_result.h"
#include "widgets/gradient_dialog.h"
#include "widgets/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace AprsBulletinsPanel {

bool anyAvailable(const QList<AprsStation> &stations)
{
    // A station counts only when its bulletins pointer is set and holds at least one bulletin; an
    // empty station list gives false.
    return std::any_of(stations.begin(), stations.end(),
                       [](const AprsStation &s) { return s.bulletins && !s.bulletins->isEmpty(); });
}

QList<AprsBulletinEntry> collectEntries(const QList<AprsStation> &stations)
{
    QList<AprsBulletinEntry> out;
    for (const AprsStation &s : stations) {
        // Stations without a bulletin container are skipped; an empty container adds nothing.
        if (!s.bulletins)
            continue;
        // Every bulletin of one station carries that station's heardAt, so all of its entries land
        // next to each other after sorting.
        for (const auto &[id, text] : *s.bulletins)
            out.append(AprsBulletinEntry{s.callsign, id, text, s.heardAt});
    }
    // A stable sort with a strict greater-than keeps entries of equal time in collection order:
    // station order first, then the map's order within a station.
    std::stable_sort(out.begin(), out.end(),
                     [](const AprsBulletinEntry &a, const AprsBulletinEntry &b) { return a.time > b.time; });
    return out;
}

QString ageLabel(const QDateTime &time, const QDateTime &nowUtc)
{
    const qint64 a = time.secsTo(nowUtc);
    // Under a minute shows whole seconds, for example 42 s gives 42s.
    if (a < 60)
        return QString::number(a) + u's';
    // From one hour on, hours are rounded half away from zero: 5400 s is 1.5 h and shows as 2h.
    if (a >= 3600)
        return QString::number(std::llround(double(a) / 3600.0)) + u'h';
    // Between a minute and an hour, minutes are rounded: 150 s is 2.5 min and shows as 3m, and
    // 3599 s shows as 60m.
    return QString::number(std::llround(double(a) / 60.0)) + u'm';
}

namespace {

QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // Plain text keeps callsigns and bulletin text from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    return l;
}

QWidget *entryBox(const AprsBulletinEntry &e, const QDateTime &nowUtc, QWidget *parent)
{
    auto *box = new QFrame(parent);
    // The object-name selector limits the rounded background to this frame, so the labels inside
    // it do not inherit it.
    box->setObjectName(QStringLiteral("aprsBulletinEntry"));
    box->setStyleSheet(QStringLiteral("QFrame#aprsBulletinEntry { background: rgba(255,255,255,26); border-radius: 6px; }"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(plainLabel(e.identifier, QStringLiteral("color: #FFC107; font-weight: bold;"), box));
    top->addWidget(plainLabel(e.sender, QStringLiteral("color: rgba(255,255,255,160); font-size: 11px;"), box));
    top->addStretch(1);
    auto *age = plainLabel(ageLabel(e.time, nowUtc), QStringLiteral("color: rgba(255,255,255,160); font-size: 11px;"), box);
    age->setObjectName(QStringLiteral("aprsBulletinAge"));
    top->addWidget(age);
    column->addLayout(top);
    auto *text = plainLabel(e.text, QStringLiteral("color: white;"), box);
    text->setObjectName(QStringLiteral("aprsBulletinText"));
    text->setWordWrap(true);
    column->addWidget(text);
    return box;
}

} // namespace

QDialog *openDialog(QWidget *context, const QList<AprsBulletinEntry> &entries, const QDateTime &nowUtc)
{
    // Parented to the context's top-level window when there is one; WA_DeleteOnClose makes the
    // dialog free itself when it closes.
    auto *dialog = new GradientDialog(context ? context->window() : nullptr, 12);
    dialog->setObjectName(QStringLiteral("aprsBulletinsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Follows the app language's direction, so right-to-left languages mirror the header and the
    // rows.
    dialog->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    // The count is the number of entries, so three bulletins give "APRS Bulletins (3)".
    const QString title = QStringLiteral("APRS Bulletins (") + QString::number(entries.size()) + u')';
    dialog->setWindowTitle(title);
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(16, 14, 16, 16);
    outer->setSpacing(8);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(dialog);
    icon->setPixmap(material_icons::icon(material_icons::megaphone, Qt::white, 22).pixmap(22, 22));
    header->addWidget(icon);
    auto *titleLabel = plainLabel(title, QStringLiteral("color: white; font-weight: bold; font-size: 16px;"), dialog);
    titleLabel->setObjectName(QStringLiteral("aprsBulletinsTitle"));
    header->addWidget(titleLabel, 1);
    auto *close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("aprsBulletinsClose"));
    close->setIcon(material_icons::icon(0xE5CD, Qt::white, 20)); // close
    close->setAutoRaise(true);
    // Rejecting closes the dialog, which then deletes itself.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    header->addWidget(close);
    outer->addLayout(header);
    auto *divider = new QFrame(dialog);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,60);"));
    outer->addWidget(divider);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and its content widget are transparent, so the dialog's gradient shows
    // through behind the rows.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Created without a parent; setWidget hands ownership to the scroll area.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const AprsBulletinEntry &e : entries)
        rows->addWidget(entryBox(e, nowUtc, list));
    // The trailing stretch keeps a short list packed at the top instead of spreading the rows out.
    rows->addStretch(1);
    scroll->setWidget(list);
    outer->addWidget(scroll, 1);
    dialog->resize(420, 380);
    // open() shows the dialog window-modal and returns at once, so the caller chooses whether to
    // wait for it.
    dialog->open();
    return dialog;
}

QCoro::Task<> show(QWidget *context, QList<AprsStation> stations)
{
    // Taken once: later bulletins show when the dialog is opened again.
    const QList<AprsBulletinEntry> entries = collectEntries(stations);
    // With no bulletins no dialog opens and the task completes at once.
    if (entries.isEmpty())
        co_return;
    // The current UTC time is read once here and shared by every age label.
    QPointer<QDialog> dialog = openDialog(context, entries, Clock::instance().nowUtc());
    dialog_result::Finished answer(dialog.data());
    // The task stays suspended until the dialog reports that it has finished.
    co_await answer;
}

} // namespace AprsBulletinsPanel
