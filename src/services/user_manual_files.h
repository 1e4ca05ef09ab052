#pragma once

#include <QString>

#include <optional>

// The user manual ships in a light and a dark edition; these put the edition of
// the current theme where the operator can open or keep it.
namespace user_manual_files {

QString assetPath(bool dark);
// "user_manual.pdf" or "user_manual_dark.pdf".
QString fileName(bool dark);

// Copies the edition into the temporary folder, replacing an earlier copy.
// Nothing when the edition is missing or the copy could not be written.
std::optional<QString> copyToTemporary(bool dark);

struct SaveResult {
    enum class Outcome { saved, noDownloadsFolder, failed };
    Outcome outcome = Outcome::failed;
    QString path;  // the file written when saved
    QString error; // why it failed
};

// Saves the edition into the downloads folder. A file of that name holding the
// same bytes is replaced; one holding anything else is kept and the next free
// name (user_manual-1.pdf, …) is used.
SaveResult saveToDownloads(bool dark);

// Reads the editions from another folder (tests); empty restores the built-in ones.
void setAssetFolderForTests(const QString &folder);

} // namespace user_manual_files
