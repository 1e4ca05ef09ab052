/*
 * Reads the release-notes JSON into Release values and shapes their text for display. load makes
 * sure the bundled assets are loaded, reads the file and hands the bytes to parse. parse reports a
 * readable error instead of throwing for invalid JSON or a missing "releases" array. headline and
 * formatDate turn a release's notes and date into short display text.
 */
#include "services/release_notes.h"

#include <QDateTime>
#include "app_assets.h"

#include <QFile>

namespace {

QString textOf(const nlohmann::ordered_json &v)
{
    // Null becomes empty text and strings are taken as written. Anything else becomes its compact
    // JSON dump: a version given as 3 becomes "3".
    if (v.is_null())
        return {};
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Numbers and the rest keep the form the file wrote them in.
    return QString::fromStdString(v.dump());
}

QString field(const nlohmann::ordered_json &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? QString() : textOf(*it);
}

} // namespace

Release Release::fromJson(const nlohmann::ordered_json &object)
{
    Release r;
    r.version = field(object, "version");
    r.date = field(object, "date");
    r.whatsNew = field(object, "whatsNew");
    // Only build tells a missing or null value apart from an empty one, by leaving the optional
    // unset.
    if (const auto it = object.find("build"); it != object.end() && !it->is_null())
        r.build = textOf(*it);
    return r;
}

namespace release_notes {

Reading parse(const QByteArray &bytes)
{
    Reading out;
    // allow_exceptions set to false makes bad input a discarded value rather than an exception.
    const auto doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded()) {
        out.error = QStringLiteral("The release notes are not valid JSON.");
        return out;
    }
    const auto it = doc.is_object() ? doc.find("releases") : doc.end();
    if (!doc.is_object() || it == doc.end() || !it->is_array()) {
        out.error = QStringLiteral("The release notes hold no \"releases\" list.");
        return out;
    }
    // Non-object entries are skipped without an error, so one bad entry does not lose the others.
    for (const auto &element : *it)
        if (element.is_object())
            out.releases.push_back(Release::fromJson(element));
    return out;
}

Reading load(const QString &path)
{
    app_assets::ensureLoaded();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Reading out;
        out.error = QStringLiteral("The release notes could not be read: %1").arg(file.errorString());
        return out;
    }
    return parse(file.readAll());
}

QString headline(const QString &notes)
{
    for (const QString &line : notes.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.isEmpty())
            continue;
        // A 100-character first line becomes its first 80 characters plus the ellipsis, 81 in all.
        return t.size() <= 80 ? t : t.left(80) + QStringLiteral("…");
    }
    return {};
}

QString formatDate(const QString &text)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A plain date is tried first; a full date-time with or without milliseconds falls back to its
    // date part. month() runs from 1, hence the minus one.
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dt.isValid())
            date = dt.date();
    }
    if (!date.isValid())
        return text;
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(months[date.month() - 1]))
        .arg(date.day())
        .arg(date.year());
}

} // namespace release_notes
