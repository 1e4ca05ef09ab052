#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Takes every secret that travels in a request (web service keys, the APRS-IS
// passcode, rig and rotator passwords) out of a text, in each form a server or
// Qt can hand it back: as sent, its UTF-8 bytes read as Latin-1 (once or twice), percent-encoded
// with either letter case (or any mix of these), and inside the request address
// that Qt quotes decoded, where a blank in the secret would cut a pattern short.
namespace secret_redaction {

inline constexpr QStringView secretMark = u"<redacted>";
inline constexpr QStringView addressMark = u"<url>";

// Each secret, in every form above, becomes secretMark. Empty secrets are skipped.
QString redactSecrets(const QString &text, const QStringList &secrets);

// Every form of the whole address becomes addressMark (one token, blanks and
// all), then the secrets as redactSecrets does.
QString redactRequest(const QString &text, const QUrl &address, const QStringList &secrets = {});

} // namespace secret_redaction
