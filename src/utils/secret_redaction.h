#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Takes every secret that travels in a request (web service keys, the APRS-IS
// passcode, rig and rotator passwords) out of a text, in each form a server or
// Qt can hand it back: as sent; its UTF-8 bytes read as Latin-1 (once or twice);
// percent-encoded with either letter case, "+" for a blank; as JSON escapes
// (\uXXXX, \t, \n, ...); with a tab, CR or LF turned into a blank; in base64 or
// base64url at any of the three byte offsets; any mix of these; and inside the
// request address that Qt quotes decoded, where a blank in the secret would cut
// a pattern short. An echo that garbles part of a secret still loses every run
// of six or more of its characters that came through (a secret shorter than
// that goes only whole). The work is about linear in the text's length.
namespace secret_redaction {

inline constexpr QStringView secretMark = u"<redacted>";
inline constexpr QStringView addressMark = u"<url>";

// Each secret, in every form above, becomes secretMark (text next to each
// other that is all secret becomes one mark). Empty secrets are skipped.
QString redactSecrets(const QString &text, const QStringList &secrets);

// Every form of the whole address becomes addressMark (one token, blanks and
// all), then the secrets as redactHeld does with these added.
QString redactRequest(const QString &text, const QUrl &address, const QStringList &secrets = {});

// The secrets this program holds. AppSecrets tells of every value it reads or
// writes, the settings of every secret mirror they set, and a client of a key
// it was handed before sending it. A value shorter than three characters is
// not kept: it could not be taken out without wrecking every text.
void remember(const QString &secret);
// What is kept, newest first (at most a few values per run).
QStringList held();
// For tests: forget everything kept.
void forgetAll();

// The one redaction for a text that came from a server, a socket or an error
// and may be shown, kept or reported: every secret held, and those given, in
// every form above (those given shorter than three characters are left, as above).
QString redactHeld(const QString &text, const QStringList &alsoThese = {});

} // namespace secret_redaction
