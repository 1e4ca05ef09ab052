/*
 * Registers screenshot screens for the APRS messages and bulletins dialogs. Each registrar pairs a
 * name and size with a factory that builds the data, opens the dialog on a static host widget and
 * returns it. Hosts and the messenger are function statics, so the dialog's parent and data
 * outlive the factory call. openedDialog finds the dialog afterwards by scanning top-level
 * widgets.
 */
#include "screens.h"

#include "aprs/aprs_bulletins_panel.h"
#include "aprs/aprs_messages_panel.h"

#include <QApplication>
#include <QDialog>

namespace {

// Pumps pending events before looking, then returns the first top-level QDialog parented to host,
// or nullptr if there is none.
QWidget *openedDialog(QWidget *host)
{
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->parentWidget() == host)
            return d;
    return nullptr;
}

// Builds a message addressed to the station's own call, as the messengers below use.
AprsMessage incoming(const QString &from, const QString &text, const QString &number)
{
    AprsMessage m;
    m.from = from;
    m.addressee = QStringLiteral("OH2XYZ-7");
    m.text = text;
    m.msgNo = number;
    return m;
}

// A conversation with every status word, composer shown.
const screens::Registrar conversation({QStringLiteral("aprs_messages_dialog"), QSize(460, 480), [] {
    static QWidget host;
    // Built once and reused on every capture. With the next number set to 41, the ack for 41 and
    // the reject for 42 refer to the first two sent messages, and the last two get no answer.
    static AprsMessenger *messenger = [] {
        auto *m = new AprsMessenger(QStringLiteral("OH2XYZ-7"));
        m->setVerified(true);
        m->setNextMsgNo(41);
        m->onIncoming(incoming(QStringLiteral("DL1ABC"), QStringLiteral("Good morning from JO62, 73"), QStringLiteral("7")));
        for (const char *text : {"Heard you via the ISS digi", "QSL card is on its way", "Are you QRV on SO-50 tonight?", "Sked at 19:40Z?"})
            m->sendMessage(QStringLiteral("DL1ABC"), QString::fromLatin1(text));
        AprsMessage a;
        a.from = QStringLiteral("DL1ABC");
        a.ackNo = QStringLiteral("41");
        m->onIncoming(a);
        // The same message is reused, so the ack is cleared to make it a pure reject.
        a.ackNo.reset();
        a.rejNo = QStringLiteral("42");
        m->onIncoming(a);
        m->onIncoming(incoming(QStringLiteral("DL1ABC"), QStringLiteral("Yes, 19:40Z works"), QStringLiteral("8")));
        return m;
    }();
    AprsMessagesPanel::show(&host, messenger, true);
    return openedDialog(&host);
}});

// Passcode stored, the server's answer still awaited: the hint, no composer.
const screens::Registrar checking({QStringLiteral("aprs_messages_dialog_checking"), QSize(460, 260), [] {
    static QWidget host;
    // Left unverified, unlike the conversation's messenger.
    static AprsMessenger messenger(QStringLiteral("OH2XYZ-7"));
    AprsMessagesPanel::show(&host, &messenger, true);
    return openedDialog(&host);
}});

} // namespace

namespace {

// Two stations' bulletins, the newest first.
const screens::Registrar bulletins({QStringLiteral("aprs_bulletins_dialog"), QSize(420, 380), [] {
    static QWidget host;
    // Times are taken relative to the current time so the ages shown stay the same on every run;
    // the first two entries share a timestamp.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<AprsBulletinEntry> entries{
        {QStringLiteral("OH3WX-13"), QStringLiteral("BLN1"), QStringLiteral("Net on 145.500 at 19 UTC"), now.addSecs(-12)},
        {QStringLiteral("OH3WX-13"), QStringLiteral("BLN2"), QStringLiteral("Storm warning for the coast tonight, secure your antennas"), now.addSecs(-12)},
        {QStringLiteral("DL1ABC"), QStringLiteral("BLNQ"), QStringLiteral("SO-50 pass over Europe 20:14Z"), now.addSecs(-5400)},
    };
    return static_cast<QWidget *>(AprsBulletinsPanel::openDialog(&host, entries, now));
}});

} // namespace
