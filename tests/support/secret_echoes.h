#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The secrets a test makes the program hold, the encodings a server may echo
// them in, and a checker that undoes every such encoding of a text to see
// whether any piece of a secret comes back.
namespace secret_echoes {

struct Encoding {
    const char *name;
    std::function<QString(const QString &)> encode;
    // Garbles part of the secret: only its runs of six characters are left to find.
    bool garbles = false;
};

// Secrets with blanks, control characters, non-ASCII and a short one.
const QStringList &secrets();
const std::vector<Encoding> &encodings();
// False for a garbling encoding of a secret too short to have runs (it goes only whole).
bool applies(const Encoding &e, const QString &secret);
// The first piece of the secret some reading of the text gives back (six
// characters, or the whole of a shorter secret), or empty.
QString leak(const QString &text, const QString &secret);

} // namespace secret_echoes
