#include "screens.h"

#include "first_time_dialog.h"
#include "masterpage.h"
#include "tips_dialog.h"
#include "tips_service.h"
#include "widgets/app_snackbar.h"

#include "globaldata.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A dialog opened by its own show function, taken from its host for rendering.
QWidget *openedDialog(QWidget *host)
{
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->parentWidget() == host)
            return d;
    return nullptr;
}

const screens::Registrar shell({QStringLiteral("shell"), QSize(1100, 780), [] {
    auto *page = new MasterPage();
    return static_cast<QWidget *>(page);
}});

const screens::Registrar shellWithBanner({QStringLiteral("shell_startup_banner"), QSize(900, 640), [] {
    auto *host = new QWidget();
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *page = new MasterPage(host);
    layout->addWidget(page);
    host->resize(900, 640);
    AppSnackBarHost::install(host);
    GlobalData::startupErrorText = QStringLiteral("preference store timed out");
    page->maybeShowInitError();
    return host;
}});

const screens::Registrar firstTime({QStringLiteral("first_time_dialog"), QSize(460, 600), [] {
    static QWidget host;
    FirstTimeDialog::show(&host);
    return openedDialog(&host);
}});

const screens::Registrar tip({QStringLiteral("tip_dialog"), QSize(440, 300), [] {
    static QWidget host;
    static TipsService service;
    AppTip tip;
    tip.id = 1;
    tip.title = {{QStringLiteral("en"), QStringLiteral("Doppler on FM satellites")}};
    tip.body = {{QStringLiteral("en"), QStringLiteral("Tune the uplink in 5 kHz steps and let the downlink follow; most FM birds only need two or three changes per pass.")}};
    tips_dialog::showTipDialog(&host, tip, service);
    return openedDialog(&host);
}});

} // namespace
