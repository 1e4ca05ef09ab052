// The QSO list's text exports and its JSON import.
#include "myqsolistpage.h"

#include "globallables.h"
#include "label_key.h"
#include "platform/clock.h"
#include "platform/file_open_dialog.h"
#include "services/export_handover.h"
#include "services/qso_export.h"
#include "services/qso_import.h"
#include "services/qso_storage_manager.h"
#include "utils/error_sanitizer.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"
#include "zaro_zeroduz_notifier.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent>

#include <exception>

namespace myqsolistpage_exports {

// How long this file's short status snackbars stay up, in milliseconds.
constexpr qint64 kMessageMs = 2000;
// The delay in milliseconds passed to export_handover::removeAfterSuccess for the files each text
// export shares.
constexpr qint64 kRemoveAfterShareMs = 15000;

// Joins a Latin-1 prefix, the count and " QSOs"; for example, prefix "QSO Log CSV - " and count 12
// give "QSO Log CSV - 12 QSOs".
QString countSubject(const char *prefix, qsizetype count)
{
    return QString::fromLatin1(prefix) + QString::number(count) + QStringLiteral(" QSOs");
}

// The file to import: JSON files, and the copies the log store keeps beside
// the log (an unreadable log set aside, the older versions), which a log
// recovered from a backup may need to bring its newest contacts back. After
// such a recovery the dialog opens where those copies are, showing them: beside
// the file the log's name leads to, under that file's name, when it is a link.
FileOpenRequest importRequest(QObject *context)
{
    // The main filter offers only .json files. The kept copies below form a second filter group
    // under otherLabel.
    FileOpenRequest request{QStringLiteral("Select JSON file to import"), {QStringLiteral("json")}, context};
    const QsoStorageManager &store = QsoStorageManager::instance();
    // Uses the file the store last loaded when it recorded one, otherwise the default log path.
    // Only that file's name and folder are used from here on.
    const QFileInfo log(store.lastLogFile.isEmpty() ? QsoStorageManager::logPath() : store.lastLogFile);
    const QString name = log.fileName();
    request.otherLabel = QStringLiteral("Kept copies of the QSO log");
    // Every pattern starts with the log's file name; for a log named a.json they are
    // a.json.unreadable_*, then a.json.bak1 through a.json.bak4.
    request.otherPatterns = {name + QStringLiteral(".unreadable_*"), name + QStringLiteral(".bak1"),
                             name + QStringLiteral(".bak2"), name + QStringLiteral(".bak3"),
                             name + QStringLiteral(".bak4")};
    // Only after a recovery notice does the dialog start in the log's folder with the kept copies
    // listed first. Otherwise the dialog keeps its own default folder and order.
    if (store.lastRecoveryNotice) {
        request.othersFirst = true;
        request.directory = log.absolutePath();
    }
    return request;
}

// Maps the importer's tone onto a snackbar style. The success style is called without durationMs,
// so it uses the snackbar's own duration.
void showImportMessage(const QWidget *page, const qso_import::Message &message)
{
    switch (message.tone) {
    case qso_import::Tone::plain: AppSnackBar::autoTone(page, message.text, message.durationMs); break;
    case qso_import::Tone::info: AppSnackBar::info(page, message.text, message.durationMs); break;
    case qso_import::Tone::success: AppSnackBar::success(page, message.text); break;
    case qso_import::Tone::warn: AppSnackBar::warn(page, message.text, message.durationMs); break;
    }
}

} // namespace myqsolistpage_exports

QCoro::Task<> MyQsoListPage::shareAsAdif() { return shareText(TextExport::adif); }
QCoro::Task<> MyQsoListPage::shareAsCsv() { return shareText(TextExport::csv); }
QCoro::Task<> MyQsoListPage::shareAsJson() { return shareText(TextExport::json); }
QCoro::Task<> MyQsoListPage::shareViaEmail() { return shareText(TextExport::email); }

// Builds the chosen export from the contacts shown under the current filters and hands it to
// export_handover. An empty list only shows the empty-state text. A call made while another text
// export runs on this page returns at once, because m_isExportingFile is set before the first
// await.
QCoro::Task<> MyQsoListPage::shareText(TextExport kind)
{
    using namespace myqsolistpage_exports;
    const QList<QsoRecord> shown = filteredQsos();
    if (shown.isEmpty()) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoListEmptyState), myqsolistpage_exports::kMessageMs);
        co_return;
    }
    if (m_isExportingFile)
        co_return;
    m_isExportingFile = true;
    // The page can be destroyed while the share is awaited. self then turns null, and nothing
    // after the await touches a member until it has been checked.
    QPointer<MyQsoListPage> self(this);
    const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);

    // Only the ADIF case fills this list. It is read after the share to decide on the
    // unknown-satellite warning.
    QStringList unknown;
    export_handover::Export exported;
    exported.removal = export_handover::removeAfterSuccess(kRemoveAfterShareMs);
    export_handover::Attempt attempt;
    // Exceptions from the generators or from the handover are stored in attempt instead of leaving
    // the coroutine, so the flag is still cleared and a message is still chosen below.
    try {
        switch (kind) {
        case TextExport::adif:
            unknown = qso_export::unknownSatelliteNames(shown);
            exported.name = QString::fromLatin1(qso_export::adifFileName);
            exported.bytes = qso_export::generateAdifContent(shown, Clock::instance().nowUtc());
            exported.subject = countSubject("QSO Log ADIF - ", shown.size());
            break;
        case TextExport::csv:
            exported.name = QString::fromLatin1(qso_export::csvFileName);
            exported.bytes = qso_export::generateCsvContent(shown);
            exported.subject = countSubject("QSO Log CSV - ", shown.size());
            break;
        case TextExport::json:
            exported.name = QString::fromLatin1(qso_export::jsonFileName);
            exported.bytes = qso_export::generateJsonContent(shown);
            exported.subject = countSubject("QSO Log JSON - ", shown.size());
            break;
        case TextExport::email:
            // The email export attaches two files, the CSV and the JSON of the same contacts,
            // instead of the single name and bytes the other kinds fill.
            exported.files = {{QString::fromLatin1(qso_export::csvFileName), qso_export::generateCsvContent(shown)},
                              {QString::fromLatin1(qso_export::jsonFileName), qso_export::generateJsonContent(shown)}};
            exported.subject = countSubject("QSO Log - ", shown.size());
            break;
        }
        auto sharing = export_handover::handOver(std::move(exported), this, origin);
        attempt.result = co_await std::move(sharing);
    } catch (...) {
        attempt.fail(std::current_exception());
    }
    // When the page is gone, the coroutine returns without touching m_isExportingFile, which went
    // away with the page.
    if (!self)
        co_return;
    m_isExportingFile = false;
    // After a successful ADIF share that included satellite names the exporter does not know, a
    // 6000 ms warning replaces the usual shared message.
    if (!attempt.failed() && attempt.result.status == ShareStatus::success && kind == TextExport::adif
        && !unknown.isEmpty()) {
        AppSnackBar::warn(this, qso_export::unknownSatelliteWarning(unknown), 6000);
        co_return;
    }
    // attemptText chooses among the shared text, the cancelled text and a failure text. An empty
    // result means no snackbar is shown.
    const QString text = export_handover::attemptText(attempt, globallables::tr(LabelKey::qsoListFileShared),
                                                      globallables::tr(LabelKey::snackShareCancelled));
    if (!text.isEmpty())
        AppSnackBar::autoTone(this, text, myqsolistpage_exports::kMessageMs);
}

// Takes the file from the dialog, reads and checks it on a worker thread, merges the accepted
// contacts into the store, reloads the list when contacts were added, and then shows one message.
// After each await, self is checked because the page may have been closed.
QCoro::Task<> MyQsoListPage::importFromJson()
{
    using namespace myqsolistpage_exports;
    QPointer<MyQsoListPage> self(this);
    try {
        FileOpenRequest request = importRequest(this);
        const std::shared_ptr<FileOpenDialog> dialog = FileOpenDialog::instance();
        auto choosing = dialog->choosePath(std::move(request));
        const std::optional<QString> path = co_await std::move(choosing);
        // A cancelled dialog yields no path and ends the import without a message.
        if (!self || !path)
            co_return;

        // Reading, decoding and checking a file of up to 50 MiB stays off the UI thread.
        const QDate today = Clock::instance().nowUtc().date();
        // The dates and the path are captured by value, so the worker thread reads no member of
        // the page.
        const QDateTime now = Clock::instance().nowUtc();
        QFuture<qso_import::Parsed> reading =
            QtConcurrent::run([file = *path, today, now] { return qso_import::readFile(file, today, now); });
        const qso_import::Parsed parsed = co_await std::move(reading);
        if (!self)
            co_return;
        // A refusal, or a file with no accepted contacts, shows the refusal message and leaves the
        // store untouched.
        if (parsed.refusal != qso_import::Refusal::none || parsed.accepted.isEmpty()) {
            showImportMessage(this, qso_import::refusalMessage(parsed));
            co_return;
        }

        QsoStorageManager &store = QsoStorageManager::instance();
        auto importing = store.importQsos(parsed.accepted);
        const QsoStorageManager::ImportOutcome outcome = co_await std::move(importing);
        if (!self)
            co_return;
        // When the write failed and the store has a write-problem notice, that notice replaces the
        // import summary as a 10000 ms warning.
        const std::optional<QString> why = outcome.failed ? store.lastWriteProblemNotice() : std::nullopt;
        const qso_import::Message message = why
            ? qso_import::Message{*why, qso_import::Tone::warn, 10000}
            : qso_import::summary(parsed, outcome, store.lastLoadFailed, store.lastQuarantinedFile);
        // The list is reloaded only when something was added and the store's last load did not
        // fail. The settings-changed notification follows the reload and is sent before self is
        // checked.
        if (outcome.added > 0 && !store.lastLoadFailed) {
            auto loading = loadQsos();
            co_await std::move(loading);
            ZaroZeroduzNotifier::instance().notifySettingsChanged();
            if (!self)
                co_return;
        }
        showImportMessage(this, message);
    } catch (const std::exception &e) {
        if (self)
            AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoListImportFailed) + QStringLiteral(": ")
                                            + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())),
                                  myqsolistpage_exports::kMessageMs);
    }
}
