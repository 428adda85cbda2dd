#pragma once

#include "file_dialogs.h"

#include <QList>

// File dialogs for tests: shows nothing, records each request and answers with the queued
// results in order (cancelled when none is left). A queued Chosen result without bytes whose
// path exists is read as the real dialog reads it.
class FakeFileDialogs final : public FileDialogs
{
public:
    QCoro::Task<FileDialogResult> openFile(OpenFileRequest request) override;
    QCoro::Task<FileDialogResult> saveFile(SaveFileRequest request) override;
    QCoro::Task<FileDialogResult> pickImage(qint64 maxBytes = 64 * 1024 * 1024) override;

    void queueResult(FileDialogResult result) { m_results.append(std::move(result)); }
    // Queues the choice of path.
    void queueChoice(const QString &path);

    const QList<OpenFileRequest> &openRequests() const { return m_openRequests; }
    const QList<SaveFileRequest> &saveRequests() const { return m_saveRequests; }
    int imageRequests() const { return m_imageRequests; }

private:
    FileDialogResult next(bool readContent, qint64 maxBytes);

    QList<FileDialogResult> m_results;
    QList<OpenFileRequest> m_openRequests;
    QList<SaveFileRequest> m_saveRequests;
    int m_imageRequests = 0;
};
