#pragma once

#include <QString>

// Makes an error text fit to show: no secret the program holds (in any form, see
// secret_redaction), no web addresses, sandbox paths, credentials or bearer
// tokens, and at most 160 characters plus an ellipsis.
namespace error_sanitizer {

QString sanitiseError(const QString &text);

// The same replacements without the length cut (diagnostics reports).
QString redactCredentials(const QString &text);

} // namespace error_sanitizer
