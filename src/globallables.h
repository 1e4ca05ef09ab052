#pragma once

#include "label_key.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Page texts in the ten interface languages.
namespace globallables {

// One interface language: its code and its name written in that language.
struct Language {
    QString code;
    QString nativeName;
};

// The ten interface languages, in the order the language picker lists them.
const QVector<Language> &languages();

// A language code -> (LabelKey -> text) table. The built-in one is compiled
// into the program; tests build small ones of their own.
class TranslationTable {
public:
    // Parses {"<code>": {"<key name>": "<text>", ...}, ...}. Key names that are
    // no member, and values that are not texts, are left out; malformed JSON
    // gives an empty table, so lookups fall back to the keys' own names
    // instead of failing while a page builds. With languageCodes given, the
    // other languages are left out too.
    static TranslationTable fromJson(const QByteArray &json, const QStringList &languageCodes = {});

    // Takes the languages of other in, over any of the same code held already.
    void merge(TranslationTable &&other);

    // Language codes present, in the order of the data.
    QStringList languageCodes() const { return m_codes; }

    // The text the table holds for key in that language, without any fallback.
    std::optional<QString> entry(LabelKey key, const QString &languageCode) const;

    // The text in that language, else in English, else the key's own name.
    QString text(LabelKey key, const QString &languageCode) const;

private:
    QStringList m_codes;
    // Per language, one slot per member; a null QString marks a missing text.
    QHash<QString, QVector<QString>> m_texts;
};

// The whole table compiled into the program, all ten languages, parsed once
// at first use.
const TranslationTable &builtInTable();

// Reads the texts of these languages and of English from the compiled table
// and keeps them, unless they are kept already. Lookups read a language the
// first time they need it: a run holds the languages it shows, not all ten.
// Safe on any thread.
void readLanguages(const QStringList &languageCodes);

// The text of key in the current interface language (GlobalData::languageCode),
// falling back to English, then to the key's own name.
QString tr(LabelKey key);

// The same for an explicit language code.
QString tr(LabelKey key, const QString &languageCode);

// True for Arabic only: pages and dialogs then lay themselves out right to left.
inline bool isRtlLang(const QString &code)
{
    return code == QLatin1String("ar");
}

// The about page's feature lines in that language; the English ones for any
// language without its own list.
QStringList aboutFeaturesFor(const QString &languageCode);

} // namespace globallables
