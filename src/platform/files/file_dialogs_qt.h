#pragma once

#include "file_dialogs.h"

#include <QPointer>

class QFileDialog;
class QWidget;

// File dialogs over QFileDialog (the desktop's own dialog where Qt has one), window-modal to
// parent and never blocking the event loop.
class QtFileDialogs final : public FileDialogs
{
public:
    explicit QtFileDialogs(QWidget *parent);

    QCoro::Task<FileDialogResult> openFile(OpenFileRequest request) override;
    QCoro::Task<FileDialogResult> saveFile(SaveFileRequest request) override;
    QCoro::Task<FileDialogResult> pickImage(qint64 maxBytes = 64 * 1024 * 1024) override;

private:
    // Shows dialog and gives the chosen path, or an empty text when cancelled.
    static QCoro::Task<QString> exec(QFileDialog *dialog);

    QPointer<QWidget> m_parent;
};
