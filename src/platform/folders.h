#pragma once

#include <QString>

// The application's folders. Documents and temporary are private (0700) and
// created on first use; downloads is the user's download folder.
namespace folders {

QString documentsDir();
QString temporaryDir();
QString downloadsDir();
// Data the program can fetch again (map tiles); private like documents.
QString cacheDir();

// Points all four at folders below root (tests); an empty root restores the defaults.
void setRootForTests(const QString &root);

} // namespace folders
