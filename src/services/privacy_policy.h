#pragma once

#include <QString>

#include <optional>

// The privacy policy ships inside the program and is opened as a local file,
// so its link works without a web site.
namespace privacy_policy {

inline const QString assetPath = QStringLiteral(":/assets/privacy_policy.md");

// Writes the policy into the documents folder; its path, or nothing when that failed.
std::optional<QString> writeToDocuments();

} // namespace privacy_policy
