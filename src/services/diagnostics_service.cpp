/*
 * Keeps a bounded in-memory ring of recent errors, drops network and map-tile noise, redacts known
 * secrets, and offers a throttled snackbar for emailing the log. The recordError overloads turn
 * any error form into text and call record, swallowing every exception so logging never throws.
 * record stores the event and, unless throttled, schedules showErrorSnackbar on the event loop.
 * The snackbar's action calls openMailto, which formats and redacts the buffer again and opens a
 * mailto link.
 */
#include "services/diagnostics_service.h"

#include "endpoints.h"
#include "globaldata.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "utils/error_sanitizer.h"
#include "utils/secret_redaction.h"

#include <QDesktopServices>
#include <QStringList>

#include <array>

#ifndef PELORIN_SUPPORT_EMAIL
#define PELORIN_SUPPORT_EMAIL "support@pelorin.app"
#endif

namespace diagnostics_service_detail {

const QString &appVersionText()
{
    static const QString v = QStringLiteral(PELORIN_VERSION "+60");
    return v;
}

// Matched against the lower-cased error text; any hit marks the error as transient network
// trouble, and it is not recorded.
constexpr std::array<const char *, 14> noisePhrases{
    "socketexception",       "clientexception",       "httpexception",
    "tlsexception",          "handshakeexception",    "timeoutexception",
    "connection refused",    "connection reset",      "connection closed",
    "operation timed out",   "software caused connection abort",
    "network is unreachable", "no address associated", "failed host lookup",
};

// host[:port] of a tile source address, lower-cased.
QString tileHostFragment(const QString &urlTemplate)
{
    const QUrl url(urlTemplate);
    QString host = url.host().toLower();
    if (host.isEmpty())
        return {};
    if (url.port() != -1)
        host += QLatin1Char(':') + QString::number(url.port());
    return host;
}

QString isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace diagnostics_service_detail

// Writes '[time UTC] [source] message', plus the stack on its own line when there is one. The time
// is converted to UTC even though events are stamped in local time.
QString DiagEvent::formatPlain() const
{
    QString out = QStringLiteral("[") + diagnostics_service_detail::isoUtc(time) + QStringLiteral(" UTC] [") + source
                  + QStringLiteral("] ") + message + QLatin1Char('\n');
    if (!stack.isEmpty())
        out += stack + QLatin1Char('\n');
    return out;
}

DiagnosticsService &DiagnosticsService::instance()
{
    static DiagnosticsService *service = new DiagnosticsService();
    return *service;
}

void DiagnosticsService::setSnackBarHook(SnackBarHook hook)
{
    m_snackHook = std::move(hook);
}

void DiagnosticsService::setUrlLauncher(UrlLauncher launcher)
{
    m_urlLauncher = std::move(launcher);
}

void DiagnosticsService::resetForTests()
{
    m_events.clear();
    m_lastSignature.reset();
    m_lastSnackMs.reset();
    m_snackHook = {};
    m_urlLauncher = {};
}

// Only the HTTP client's and the timeout helper's error types count here; other exceptions are
// judged by their text in isNetworkNoise.
bool DiagnosticsService::isTransportError(const std::exception &error)
{
    return dynamic_cast<const HttpError *>(&error) != nullptr
           || dynamic_cast<const async_util::TimeoutError *>(&error) != nullptr;
}

void DiagnosticsService::recordError(const QString &message, const QString &stack, const QString &source)
{
    try {
        record(message, stack, source, false);
    } catch (...) {
    }
}

void DiagnosticsService::recordError(const std::exception &error, const QString &stack, const QString &source)
{
    try {
        record(QString::fromUtf8(error.what()), stack, source, isTransportError(error));
    } catch (...) {
    }
}

// A null pointer and a non-standard exception both record 'unknown error'. The outer try keeps a
// failing record harmless.
void DiagnosticsService::recordError(std::exception_ptr error, const QString &stack, const QString &source)
{
    try {
        if (!error) {
            record(QStringLiteral("unknown error"), stack, source, false);
            return;
        }
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            record(QString::fromUtf8(e.what()), stack, source, isTransportError(e));
        } catch (...) {
            record(QStringLiteral("unknown error"), stack, source, false);
        }
    } catch (...) {
    }
}

void DiagnosticsService::record(const QString &errorText, const QString &stackText, const QString &source,
                                bool transportError)
{
    // Manual reports bypass the noise filter.
    if (source != QLatin1String("manual") && isNetworkNoise(errorText, stackText, transportError))
        return;

    // What is kept holds no secret the program knows of now (the report redacts
    // again for those learnt later); redacted before the cut, so no piece is left.
    const QString message = truncate(secret_redaction::redactHeld(errorText), messageLimit);
    const QString stack = truncate(secret_redaction::redactHeld(stackText), stackLimit);

    // The ring keeps at most ringSize events, dropping the oldest first.
    m_events.append(DiagEvent{Clock::instance().nowLocal(), source, message, stack});
    while (m_events.size() > ringSize)
        m_events.removeFirst();

    // The signature is the first non-blank line of the stack, or of the message when there is no
    // stack.
    const QString signature = signatureOf(stack.isEmpty() ? message : stack);
    const qint64 now = Clock::instance().nowMs();
    const bool sameAsBefore = m_lastSignature && *m_lastSignature == signature;
    // Two throttles apply: a repeat of the last signature stays quiet within sameSignatureGapMs of
    // the last snackbar, and any error stays quiet within minSnackGapMs. The signature updates
    // even when quiet, but the snack time only when shown, so a run of quiet errors cannot push
    // the next snackbar back.
    const bool quiet = (sameAsBefore && m_lastSnackMs && now - *m_lastSnackMs < sameSignatureGapMs)
                       || (m_lastSnackMs && now - *m_lastSnackMs < minSnackGapMs);

    m_lastSignature = signature;
    if (quiet)
        return;
    m_lastSnackMs = now;
    // Shown on the next turn of the event loop, never while a view is being built.
    Clock::instance().callLater(0, this, [this] { showErrorSnackbar(); });
}

// Checks, in order: the transport flag, the phrase list, tile hosts and the loader class name in
// the message, then the loader, provider folder or map library path in the stack.
bool DiagnosticsService::isNetworkNoise(const QString &errorText, const QString &stack, bool transportError)
{
    using namespace diagnostics_service_detail;
    if (transportError)
        return true;

    const QString text = errorText.toLower();
    for (const char *phrase : noisePhrases) {
        if (text.contains(QLatin1String(phrase)))
            return true;
    }
    const Endpoints &endpoints = Endpoints::current();
    const std::array<QString, 3> tileHosts{tileHostFragment(endpoints.lightTiles),
                                           tileHostFragment(endpoints.darkTiles),
                                           QString::fromLatin1(extraTileHost)};
    for (const QString &host : tileHosts) {
        if (!host.isEmpty() && text.contains(host))
            return true;
    }
    const QString loader = QString::fromLatin1(tileLoaderClassName).toLower();
    if (text.contains(loader))
        return true;

    const QString stackLower = stack.toLower();
    return stackLower.contains(loader)
           || stackLower.contains(QString::fromLatin1(tileProviderFolder).toLower())
           || stackLower.contains(QString::fromLatin1(mapLibraryPathPrefix).toLower());
}

// Text with no non-blank line, empty text included, is returned as is.
QString DiagnosticsService::signatureOf(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return text;
}

QString DiagnosticsService::truncate(const QString &text, int limit)
{
    return text.size() > limit ? text.left(limit) : text;
}

// Does nothing until a hook is set, and a throwing hook is ignored. The action captures this,
// which stays valid because the instance is never deleted.
void DiagnosticsService::showErrorSnackbar()
{
    if (!m_snackHook)
        return;
    SnackRequest request;
    request.message = QStringLiteral("Something went wrong. Tap to email diagnostics.");
    request.durationMs = snackBarDurationMs;
    request.actionLabel = QStringLiteral("EMAIL");
    request.actionTextColor = QColor(Qt::white);
    request.onAction = [this] { openMailto(); };
    try {
        m_snackHook(request);
    } catch (...) {
    }
}

QString DiagnosticsService::redactForReport(const QString &text)
{
    // Every secret held, and the mirrors' values as they are now, wherever and
    // however an error text quotes them; then addresses and credentials.
    const std::array<const QString *, 4> mirrors{&GlobalData::velloxApiKey, &GlobalData::aprsIsPasscode,
                                                 &GlobalData::rigPassword, &GlobalData::rotorPassword};
    QStringList known;
    // Mirror values shorter than three characters are skipped, so a one- or two-character value
    // does not blank out matches all over the text.
    for (const QString *secret : mirrors)
        if (secret->size() >= 3)
            known.append(*secret);
    return error_sanitizer::redactCredentials(secret_redaction::redactHeld(text, known));
}

QString DiagnosticsService::formatBufferForEmail() const
{
    using namespace diagnostics_service_detail;
    if (m_events.isEmpty())
        return QStringLiteral("Diagnostic log is empty — no errors captured this session.");

    QString out;
    out += QStringLiteral("Pelorin diagnostic log\n");
    out += QStringLiteral("App version: ") + appVersionText() + QLatin1Char('\n');
    out += QStringLiteral("Captured events: ") + QString::number(m_events.size()) + QLatin1Char('\n');
    out += QStringLiteral("Generated: ") + isoUtc(Clock::instance().nowUtc()) + QStringLiteral(" UTC\n");
    out += QStringLiteral("---\n");
    for (const DiagEvent &event : m_events) {
        // Each field is redacted again at format time, which also catches secrets learned after
        // the event was recorded.
        DiagEvent safe = event;
        safe.source = redactForReport(event.source);
        safe.message = redactForReport(event.message);
        safe.stack = redactForReport(event.stack);
        out += safe.formatPlain() + QLatin1Char('\n');
    }
    return out;
}

QString DiagnosticsService::mailtoLink(const QString &body)
{
    using namespace diagnostics_service_detail;
    // Letters, digits and - _ . ! ~ * ' ( ) stay; everything else is %XX.
    static const QByteArray keep = QByteArrayLiteral("!*'()");
    const QString subject = QStringLiteral("Pelorin — diagnostic report (") + appVersionText() + QLatin1Char(')');
    // The address is fixed at build time; subject and body are percent-encoded so the whole link
    // stays ASCII.
    return QStringLiteral("mailto:" PELORIN_SUPPORT_EMAIL "?subject=")
           + QString::fromLatin1(QUrl::toPercentEncoding(subject, keep)) + QStringLiteral("&body=")
           + QString::fromLatin1(QUrl::toPercentEncoding(body, keep));
}

// StrictMode rejects a malformed link, and then nothing opens. An injected launcher takes
// precedence over the desktop default.
void DiagnosticsService::openMailto()
{
    try {
        const QUrl url = QUrl::fromEncoded(mailtoLink(formatBufferForEmail()).toLatin1(), QUrl::StrictMode);
        if (!url.isValid())
            return;
        if (m_urlLauncher)
            m_urlLauncher(url);
        else
            QDesktopServices::openUrl(url);
    } catch (...) {
    }
}

#include "moc_diagnostics_service.cpp"
