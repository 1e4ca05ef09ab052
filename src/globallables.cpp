/*
 * Serves interface texts from two JSON resources compiled into the program: translations.json,
 * keyed by language and then by label name, and about_features.json, mapping each language to a
 * list of lines. Translations load lazily. tr() and readLanguages() share one mutex-guarded
 * ReadLanguages, which parses the resource with a SAX reader limited to codes not asked for yet,
 * plus English, and merges the result into its table. Each language is therefore parsed into that
 * table at most once per run. builtInTable() is a separate, unfiltered parse kept in its own
 * static. Lookups fall back from the asked language to English to the label's own name.
 */
#include "globallables.h"

#include "globaldata.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QtDebug>

#include <nlohmann/json.hpp>

// The resource lives in a static library: referencing its initialiser keeps the
// linker from dropping it. Q_INIT_RESOURCE must be used outside any namespace.
static void globallablesInitResources()
{
    Q_INIT_RESOURCE(translations);
}

namespace globallables_detail {

using Json = nlohmann::ordered_json;

const QString englishCode = QStringLiteral("en");

QByteArray readResource(const QString &path)
{
    // The lambda runs once per process, so the resource is registered before the first open and
    // never again; later calls go straight to QFile.
    static const bool registered = [] {
        globallablesInitResources();
        return true;
    }();
    Q_UNUSED(registered);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("globallables: cannot open %s", qPrintable(path));
        // An empty array then makes both JSON parsers fail, so callers end with an empty result
        // and log a second warning.
        return {};
    }
    return file.readAll();
}

std::optional<Json> parse(const QByteArray &bytes, const char *what)
{
    // The null callback and false disable exceptions: a syntax error yields a discarded value
    // instead of throwing, which the check below catches.
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        qWarning("globallables: %s is not a JSON object", what);
        return std::nullopt;
    }
    return json;
}

QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QHash<QString, QStringList> parseFeatures(const QByteArray &bytes)
{
    QHash<QString, QStringList> result;
    const auto json = parse(bytes, "the feature table");
    if (!json)
        return result;
    // A value that is not an array drops that language entirely, so aboutFeaturesFor falls back to
    // English for it. A non-string element drops only that line.
    for (const auto &[code, lines] : json->items()) {
        if (!lines.is_array())
            continue;
        QStringList list;
        for (const auto &line : lines) {
            if (line.is_string())
                list.append(toQString(line.get<std::string>()));
        }
        result.insert(toQString(code), list);
    }
    return result;
}

const QHash<QString, QStringList> &builtInFeatures()
{
    // Parsed on the first call and kept for the run; a missing or malformed resource leaves it
    // empty for the rest of the run.
    static const QHash<QString, QStringList> features =
        parseFeatures(readResource(QStringLiteral(":/i18n/about_features.json")));
    return features;
}

// The languages of the compiled table read so far.
struct ReadLanguages {
    QMutex mutex;
    globallables::TranslationTable table;
    // Asked for so far, also those the data lacks, so none is looked for twice.
    QSet<QString> asked;

    // Reads those of codes (and English) not asked for yet, in one pass; mutex held.
    void readMissing(const QStringList &codes)
    {
        // Also removes duplicates within codes. For example, {"de","de"} with nothing asked yet
        // gives missing = {"de","en"}: English is loaded along with the first language, so
        // text()'s fallback can find it.
        QStringList missing;
        for (const QString &code : codes)
            if (!asked.contains(code) && !missing.contains(code))
                missing.append(code);
        if (!asked.contains(englishCode) && !missing.contains(englishCode))
            missing.append(englishCode);
        if (missing.isEmpty())
            return;
        // One pass over the whole resource that keeps only the missing languages. A failed read
        // gives an empty table, and merging it leaves the held languages untouched.
        table.merge(globallables::TranslationTable::fromJson(readResource(QStringLiteral(":/i18n/translations.json")),
                                                             missing));
        // Marked even when the data lacks the code or the read failed, so an unknown language is
        // not parsed again on every tr() call.
        for (const QString &code : std::as_const(missing))
            asked.insert(code);
    }
};

ReadLanguages &readSoFar()
{
    static ReadLanguages read;
    return read;
}

} // namespace globallables_detail

namespace label_key {

std::optional<LabelKey> fromName(std::string_view name)
{
    // Built once from label_key's names, mapping each name to its index, which is also its
    // LabelKey value.
    static const QHash<QByteArray, int> byName = [] {
        QHash<QByteArray, int> map;
        map.reserve(count);
        for (int i = 0; i < count; ++i)
            map.insert(QByteArray(names[i].data(), static_cast<qsizetype>(names[i].size())), i);
        return map;
    }();
    // fromRawData wraps the string_view's bytes without copying; they only need to live for this
    // lookup.
    const auto it = byName.constFind(QByteArray::fromRawData(name.data(), static_cast<qsizetype>(name.size())));
    if (it == byName.cend())
        return std::nullopt;
    return static_cast<LabelKey>(it.value());
}

QString displayName(LabelKey key)
{
    const std::string_view own = name(key);
    // A key without a name shows its number instead, for example "LabelKey.7".
    if (own.empty())
        return QStringLiteral("LabelKey.%1").arg(static_cast<int>(key));
    return QStringLiteral("LabelKey.") + QLatin1String(own.data(), static_cast<qsizetype>(own.size()));
}

} // namespace label_key

namespace globallables {

const QVector<Language> &languages()
{
    static const QVector<Language> list = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("de"), QStringLiteral("Deutsch")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("zh"), QStringLiteral("中文")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("it"), QStringLiteral("Italiano")},
    };
    return list;
}

TranslationTable TranslationTable::fromJson(const QByteArray &json, const QStringList &languageCodes)
{
    using namespace globallables_detail;
    // Read as a stream of events rather than into a document: the table is read
    // at every start, before the first frame, and a document of it costs far more.
    struct Reader {
        const QStringList &wanted;
        TranslationTable table;
        // Nesting level: 1 inside the root object, 2 inside a language object. Deeper objects and
        // arrays only move the counter.
        int depth = 0;
        // Set when the root is a scalar or an array, which sax_parse itself accepts as valid JSON.
        bool notObject = false;
        QString languageCode;
        // Whether the texts of the language being read are kept.
        bool keep = true;
        // Texts of the language being read, indexed by LabelKey; slots left null mark labels the
        // data lacks.
        QVector<QString> byIndex;
        // The label whose value comes next. Any value or nested container clears it, so only a
        // string placed directly under a known name is stored.
        std::optional<LabelKey> textKey;

        bool scalar()
        {
            if (depth == 0)
                notObject = true;
            textKey.reset();
            return true;
        }
        bool null() { return scalar(); }
        bool boolean(bool) { return scalar(); }
        bool number_integer(Json::number_integer_t) { return scalar(); }
        bool number_unsigned(Json::number_unsigned_t) { return scalar(); }
        bool number_float(Json::number_float_t, const Json::string_t &) { return scalar(); }
        bool binary(Json::binary_t &) { return scalar(); }
        bool string(Json::string_t &text)
        {
            // For example, in {"en":{"<name>":"<text>"}} the key "en" is seen at depth 1,
            // start_object raises depth to 2, the key sets textKey if label_key knows the name,
            // and this string fills that slot.
            if (depth == 2 && textKey && keep)
                byIndex[static_cast<int>(*textKey)] = toQString(text);
            return scalar();
        }
        bool key(Json::string_t &name)
        {
            if (depth == 1) {
                languageCode = toQString(name);
                // An empty filter keeps every language, which is how builtInTable() reads all of
                // them.
                keep = wanted.isEmpty() || wanted.contains(languageCode);
            } else if (depth == 2 && keep) {
                textKey = label_key::fromName(name);
            }
            return true;
        }
        bool start_object(std::size_t)
        {
            textKey.reset();
            // Each kept language object gets a fresh vector of label_key::count null slots.
            if (++depth == 2 && keep)
                byIndex = QVector<QString>(label_key::count);
            return true;
        }
        bool end_object()
        {
            // Post-decrement: the old value is 2 only when a language object closes, not a deeper
            // one. A code that appears twice keeps its first position in m_codes and the texts of
            // its last occurrence.
            if (depth-- == 2 && keep) {
                if (!table.m_texts.contains(languageCode))
                    table.m_codes.append(languageCode);
                table.m_texts.insert(languageCode, std::exchange(byIndex, {}));
            }
            return true;
        }
        bool start_array(std::size_t)
        {
            if (depth == 0)
                notObject = true;
            textKey.reset();
            ++depth;
            return true;
        }
        bool end_array()
        {
            --depth;
            return true;
        }
        // Returning false stops the parse; sax_parse then returns false and fromJson returns an
        // empty table.
        bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }
    } reader{languageCodes};
    const bool parsed = Json::sax_parse(json.constBegin(), json.constEnd(), &reader);
    if (!parsed || reader.notObject) {
        qWarning("globallables: the translation table is not a JSON object");
        return {};
    }
    return std::move(reader.table);
}

void TranslationTable::merge(TranslationTable &&other)
{
    // Codes keep other's order and are appended only if new. An existing code's texts are replaced
    // as a whole, not merged slot by slot.
    for (const QString &code : std::as_const(other.m_codes)) {
        if (!m_texts.contains(code))
            m_codes.append(code);
        m_texts.insert(code, std::move(other.m_texts[code]));
    }
}

std::optional<QString> TranslationTable::entry(LabelKey key, const QString &languageCode) const
{
    const int index = static_cast<int>(key);
    const auto it = m_texts.constFind(languageCode);
    // An unknown language and a key outside the vector both give absent.
    if (it == m_texts.cend() || index < 0 || index >= it->size())
        return std::nullopt;
    const QString &text = it->at(index);
    if (text.isNull())
        return std::nullopt;
    return text;
}

QString TranslationTable::text(LabelKey key, const QString &languageCode) const
{
    if (auto own = entry(key, languageCode))
        return *own;
    if (auto english = entry(key, globallables_detail::englishCode))
        return *english;
    const std::string_view name = label_key::name(key);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

const TranslationTable &builtInTable()
{
    // Unfiltered and held separately from readSoFar()'s table, so the first call parses the whole
    // resource again.
    static const TranslationTable table = TranslationTable::fromJson(
        globallables_detail::readResource(QStringLiteral(":/i18n/translations.json")));
    return table;
}

QString tr(LabelKey key)
{
    return tr(key, GlobalData::languageCode);
}

void readLanguages(const QStringList &languageCodes)
{
    globallables_detail::ReadLanguages &read = globallables_detail::readSoFar();
    // The same lock as tr(), so two threads cannot parse the same language twice or read the table
    // while it is being merged.
    const QMutexLocker lock(&read.mutex);
    read.readMissing(languageCodes);
}

QString tr(LabelKey key, const QString &languageCode)
{
    globallables_detail::ReadLanguages &read = globallables_detail::readSoFar();
    const QMutexLocker lock(&read.mutex);
    // Fast path: a code asked for before, even one the data lacks, goes straight to the lookup
    // without re-reading.
    if (!read.asked.contains(languageCode))
        read.readMissing({languageCode});
    return read.table.text(key, languageCode);
}

QStringList aboutFeaturesFor(const QString &languageCode)
{
    const auto &features = globallables_detail::builtInFeatures();
    const auto it = features.constFind(languageCode);
    if (it != features.cend())
        return *it;
    // value() yields an empty list when English is missing as well.
    return features.value(globallables_detail::englishCode);
}

} // namespace globallables
