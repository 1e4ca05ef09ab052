/*
 * Registers screens for the About, Support, user manual, version history, notices and package
 * licences pages. pushedLoaded() runs the event loop until a page reports it is ready, or for 3
 * seconds at most. It then wraps the page in a PushedPage with a title, as the app shows pushed
 * pages. About is built directly at a wide and a narrow size, without waiting.
 */
#include "screens.h"

#include "aboutpage.h"
#include "notices_page.h"
#include "support_page.h"
#include "user_manual_page.h"
#include "version_history_page.h"
#include "widgets/pushed_page.h"

#include "globallables.h"
#include "label_key.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>

namespace {

// Lets a page finish what it loads once it is built.
template <typename Page>
QWidget *pushedLoaded(Page *page, const QString &title, std::function<bool(Page *)> ready)
{
    QElapsedTimer t;
    t.start();
    // Events are processed in 10 ms slices. On timeout the page is wrapped as it stands, still
    // loading.
    while (!ready(page) && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return new PushedPage(page, title);
}

const screens::Registrar about({QStringLiteral("about_page"), QSize(900, 700), [] {
    return static_cast<QWidget *>(new AboutPage());
}});

const screens::Registrar aboutNarrow({QStringLiteral("about_page_narrow"), QSize(380, 640), [] {
    return static_cast<QWidget *>(new AboutPage());
}});

const screens::Registrar support({QStringLiteral("support_page"), QSize(600, 700), [] {
    auto *page = new SupportPage();
    // The message is filled in before the wait, so the screen shows a typed request.
    page->messageField()->setPlainText(QStringLiteral("The rotator stops at 180° on the second pass."));
    return pushedLoaded<SupportPage>(page, globallables::tr(LabelKey::pageSupport), [](SupportPage *p) { return !p->isLoading(); });
}});

const screens::Registrar manual({QStringLiteral("user_manual_page"), QSize(600, 640), [] {
    return pushedLoaded<UserManualPage>(new UserManualPage(), globallables::tr(LabelKey::pageUserManual),
                                        [](UserManualPage *p) { return p->pdfPath().has_value() || p->loadFailed(); });
}});

const screens::Registrar history({QStringLiteral("version_history_page"), QSize(600, 640), [] {
    return pushedLoaded<VersionHistoryPage>(new VersionHistoryPage(), globallables::tr(LabelKey::aboutVersionHistoryLink),
                                            [](VersionHistoryPage *p) { return !p->isLoading(); });
}});

const screens::Registrar notices({QStringLiteral("notices_page"), QSize(600, 760), [] {
    auto *page = new NoticesPage();
    auto *wrapped = pushedLoaded<NoticesPage>(page, QStringLiteral("Licences & Notices"), [](NoticesPage *p) { return !p->isLoading(); });
    // Cards exist only once loading is done, so the first one is expanded after the wait; an empty
    // list is skipped.
    if (!page->cards().isEmpty())
        page->cards().first()->setExpanded(true);
    return wrapped;
}});

const screens::Registrar packages({QStringLiteral("package_licences_page"), QSize(600, 640), [] {
    // The licences page goes through the NoticesPage readiness check.
    return pushedLoaded<NoticesPage>(new PackageLicencesPage(), QStringLiteral("Pelorin 6.0.0+60"),
                                     [](NoticesPage *p) { return !p->isLoading(); });
}});

} // namespace
