#pragma once

#include "models/amsat_models.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// Maps the status page's satellite ids ("designation_[mode]") to the app's
// built-in satellite names.
class AmsatResolver {
public:
    static AmsatResolver &instance();

    std::optional<AmsatResolved> resolve(const QString &amsatId);

    static std::optional<std::pair<QString, QString>> splitAmsatId(const QString &id);
    // "Foo1" -> "Foo 1": a blank between a final letter and a final digit.
    static QString digitSuffixSpaceFix(const QString &text);
    // The fixed page-designation aliases (keys upper case).
    static const QHash<QString, QString> &aliases();

private:
    AmsatResolver() = default;
    void ensureCachesBuilt();

    QHash<QString, QString> m_byName;
    QHash<QString, QString> m_byParenthesis;
    qsizetype m_builtFor = 0;
};
