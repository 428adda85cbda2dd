#include "file_dialogs.h"

#include <QFile>
#include <QFileInfo>

FileDialogResult FileDialogs::readChosenFile(const QString &path, qint64 maxBytes)
{
    FileDialogResult result;
    result.path = path;
    result.name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = FileDialogResult::Outcome::Failed;
        result.error = file.errorString();
        return result;
    }
    if (file.size() > maxBytes) {
        result.outcome = FileDialogResult::Outcome::Failed;
        result.error =
            QStringLiteral("The file is larger than %1 MB").arg(maxBytes / (1024 * 1024));
        return result;
    }
    result.bytes = file.read(maxBytes + 1);
    if (result.bytes.size() > maxBytes) { // grew while being read
        result = FileDialogResult{
            FileDialogResult::Outcome::Failed,
            path,
            result.name,
            {},
            QStringLiteral("The file is larger than %1 MB").arg(maxBytes / (1024 * 1024))};
        return result;
    }
    result.outcome = FileDialogResult::Outcome::Chosen;
    return result;
}
