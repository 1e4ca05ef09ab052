/*
 * Converts HTTP bodies to text byte for byte, and writes doubles with std::to_chars, adding a
 * fraction where the shortest form lacks one.
 */
#include "utils/http_helpers.h"

#include "platform/http_client.h"

#include <charconv>
#include <cmath>

namespace http_helpers {

QString safeHttpBody(const HttpResponse &response)
{
    return safeHttpBody(response.body);
}

QString safeHttpBody(const QByteArray &body)
{
    return QString::fromLatin1(body);
}

QString formatDouble(double value)
{
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // 51 becomes "51.0", while "1e+20" keeps its exponent form unchanged.
    if (std::isfinite(value) && s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return QString::fromStdString(s);
}

} // namespace http_helpers
