#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

// One release of the application as the release-notes asset lists it.
struct Release {
    QString version;
    std::optional<QString> build;
    QString date;
    QString whatsNew;

    // Every value becomes text; a missing or null build stays absent, the others become empty.
    static Release fromJson(const nlohmann::ordered_json &object);
};

namespace release_notes {

inline const QString assetPath = QStringLiteral(":/assets/release_notes.json");

// The releases of a whole asset in file order, or the reason it could not be read.
struct Reading {
    std::vector<Release> releases;
    std::optional<QString> error;
};

Reading parse(const QByteArray &bytes);
// Reads and parses the file at path (the asset by default).
Reading load(const QString &path = assetPath);

// The first line with text, trimmed, cut to 80 characters and an ellipsis.
QString headline(const QString &notes);
// An ISO 8601 date as "Jan 5, 2025"; anything else unchanged.
QString formatDate(const QString &text);

} // namespace release_notes
