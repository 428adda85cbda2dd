#include "file_dialogs_fake.h"

#include <QFileInfo>

QCoro::Task<FileDialogResult> FakeFileDialogs::openFile(OpenFileRequest request)
{
    m_openRequests.append(request);
    co_return next(request.readContent, request.maxBytes);
}

QCoro::Task<FileDialogResult> FakeFileDialogs::saveFile(SaveFileRequest request)
{
    m_saveRequests.append(request);
    co_return next(false, 0);
}

QCoro::Task<FileDialogResult> FakeFileDialogs::pickImage(qint64 maxBytes)
{
    ++m_imageRequests;
    co_return next(true, maxBytes);
}

void FakeFileDialogs::queueChoice(const QString &path)
{
    FileDialogResult result;
    result.outcome = FileDialogResult::Outcome::Chosen;
    result.path = path;
    result.name = QFileInfo(path).fileName();
    m_results.append(result);
}

FileDialogResult FakeFileDialogs::next(bool readContent, qint64 maxBytes)
{
    if (m_results.isEmpty()) {
        return FileDialogResult{};
    }
    FileDialogResult result = m_results.takeFirst();
    if (readContent && result.chosen() && result.bytes.isEmpty() &&
        QFileInfo::exists(result.path)) {
        return readChosenFile(result.path, maxBytes);
    }
    return result;
}
