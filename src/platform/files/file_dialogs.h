#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

struct OpenFileRequest
{
    QString title;
    QStringList extensions; // without dots ("docx"); empty: any file
    bool readContent = false;
    qint64 maxBytes = 64 * 1024 * 1024; // a larger file is refused before it is read
};

struct SaveFileRequest
{
    QString title;
    QString suggestedName;  // "exam_scores.xlsx"
    QStringList extensions; // the first is added to a chosen name without one
};

struct FileDialogResult
{
    enum class Outcome { Chosen, Cancelled, Failed };

    Outcome outcome = Outcome::Cancelled;
    QString path;     // the chosen file
    QString name;     // its name without folders
    QByteArray bytes; // its content when it was asked for
    QString error;    // set when Failed (for example the file cannot be read or is too large)

    bool chosen() const { return outcome == Outcome::Chosen; }
};

// The desktop's file dialogs; each shows one dialog at a time over the main window and completes
// when the user closes it. Cancelling is not a failure.
class FileDialogs
{
public:
    // Registry name of the service.
    static constexpr const char serviceName[] = "file_dialogs";

    virtual ~FileDialogs() = default;

    // One existing file.
    virtual QCoro::Task<FileDialogResult> openFile(OpenFileRequest request) = 0;
    // A path to write to (the file is not created).
    virtual QCoro::Task<FileDialogResult> saveFile(SaveFileRequest request) = 0;
    // One picture file with its content.
    virtual QCoro::Task<FileDialogResult> pickImage(qint64 maxBytes = 64 * 1024 * 1024) = 0;

    // Reads a chosen file for openFile()/pickImage(): fails when it cannot be read or is larger
    // than maxBytes, without reading it.
    static FileDialogResult readChosenFile(const QString &path, qint64 maxBytes);
};
