/*
 * Turns arbitrary text into a plain file-name part and saves PNG bytes at a path the operator
 * picks in the file-save dialog. savePicture suggests a name through pictureFileName, awaits the
 * dialog and writes through QSaveFile. pictureSaveMessage turns the outcome into label text.
 */
#include "services/picture_save.h"

#include "globallables.h"
#include "platform/file_save_dialog.h"

#include <QSaveFile>

#include <stdexcept>

namespace picture_save {

QString safeFileNamePart(const QString &text, const QString &fallback)
{
    QString out;
    out.reserve(text.size());
    // inRun collapses each run of replaced characters into one underscore. "NOAA 19 / APT" becomes
    // "NOAA_19_APT".
    bool inRun = false;
    bool hasAlnum = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (alnum || u == u'.' || u == u'_' || u == u'-') {
            out += c;
            inRun = false;
            hasAlnum = hasAlnum || alnum;
        } else if (!inRun) {
            out += QLatin1Char('_');
            inRun = true;
        }
    }
    // Leading dots are stripped after the replacement. "../x" first becomes ".._x" and then "_x".
    qsizetype dots = 0;
    while (dots < out.size() && out.at(dots) == QLatin1Char('.'))
        ++dots;
    out.remove(0, dots);
    // Dots, underscores and dashes alone are not enough, so "---" or empty text yields the
    // fallback.
    return hasAlnum ? out : fallback;
}

QString pictureFileName(const QString &baseName)
{
    return safeFileNamePart(baseName) + QStringLiteral(".png");
}

QString pictureSaveMessage(PictureSaveOutcome outcome)
{
    // A value matched by no case gets the cancelled text.
    switch (outcome) {
    case PictureSaveOutcome::savedToFile:
        return globallables::tr(LabelKey::lblImageSaved);
    case PictureSaveOutcome::cancelled:
        break;
    }
    return globallables::tr(LabelKey::snackExportCancelled);
}

QCoro::Task<PictureSaveOutcome> savePicture(QByteArray pngBytes, QString suggestedBaseName, QObject *context)
{
    const auto dialog = FileSaveDialog::instance();
    FileSaveRequest request;
    request.title = globallables::tr(LabelKey::lblSaveImage);
    request.suggestedName = pictureFileName(suggestedBaseName);
    request.extensions << QString::fromLatin1("png");
    request.context = context;
    const std::optional<QString> path = co_await dialog->choosePath(std::move(request));
    // An empty path counts as a cancelled dialog.
    if (!path || path->isEmpty())
        co_return PictureSaveOutcome::cancelled;
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed write
    // therefore leaves any earlier file at the path untouched, and the exception carries the
    // file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(pngBytes) != pngBytes.size() || !file.commit())
        throw std::runtime_error("Could not save the picture: " + file.errorString().toStdString());
    co_return PictureSaveOutcome::savedToFile;
}

} // namespace picture_save
