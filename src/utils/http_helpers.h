#pragma once

#include <QByteArray>
#include <QString>

struct HttpResponse;

namespace http_helpers {

// The body as text, one character per byte (ISO 8859-1), whatever charset the
// response declares. Never fails.
QString safeHttpBody(const HttpResponse &response);
QString safeHttpBody(const QByteArray &body);

// Shortest round-trip decimal form of a double, always with a fractional part
// (51.0, -0.125), in the C locale.
QString formatDouble(double value);

} // namespace http_helpers
