#pragma once

#include <QString>

enum class LabelKey : int;

// Page texts in the ten interface languages.
namespace globallables {

// The text of key in the current interface language (GlobalData::languageCode),
// falling back to English, then to the key's own name.
QString tr(LabelKey key);

// True for Arabic only: pages and dialogs then lay themselves out right to left.
inline bool isRtlLang(const QString &code)
{
    return code == QLatin1String("ar");
}

} // namespace globallables
