#include "file_dialogs_qt.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

QString nameFilter(const QStringList &extensions)
{
    if (extensions.isEmpty()) {
        return QStringLiteral("All files (*)");
    }
    QStringList patterns;
    for (const QString &extension : extensions) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return QStringLiteral("%1 files (%2)")
        .arg(extensions.join(u", ").toUpper(), patterns.join(u' '));
}

} // namespace

QtFileDialogs::QtFileDialogs(QWidget *parent)
    : m_parent(parent)
{}

QCoro::Task<FileDialogResult> QtFileDialogs::openFile(OpenFileRequest request)
{
    auto *dialog = new QFileDialog(m_parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(request.extensions));
    const QString path = co_await exec(dialog);
    if (path.isEmpty()) {
        co_return FileDialogResult{};
    }
    if (request.readContent) {
        co_return readChosenFile(path, request.maxBytes);
    }
    FileDialogResult result;
    result.outcome = FileDialogResult::Outcome::Chosen;
    result.path = path;
    result.name = QFileInfo(path).fileName();
    co_return result;
}

QCoro::Task<FileDialogResult> QtFileDialogs::saveFile(SaveFileRequest request)
{
    auto *dialog = new QFileDialog(m_parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter(request.extensions));
    if (!request.extensions.isEmpty()) {
        dialog->setDefaultSuffix(request.extensions.first());
    }
    dialog->selectFile(request.suggestedName);
    const QString path = co_await exec(dialog);
    if (path.isEmpty()) {
        co_return FileDialogResult{};
    }
    FileDialogResult result;
    result.outcome = FileDialogResult::Outcome::Chosen;
    result.path = path;
    result.name = QFileInfo(path).fileName();
    co_return result;
}

QCoro::Task<FileDialogResult> QtFileDialogs::pickImage(qint64 maxBytes)
{
    QStringList extensions;
    for (const QByteArray &format : QImageReader::supportedImageFormats()) {
        extensions.append(QString::fromLatin1(format));
    }
    auto *dialog = new QFileDialog(m_parent, QStringLiteral("Select image"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(extensions));
    const QString path = co_await exec(dialog);
    if (path.isEmpty()) {
        co_return FileDialogResult{};
    }
    co_return readChosenFile(path, maxBytes);
}

QCoro::Task<QString> QtFileDialogs::exec(QFileDialog *dialog)
{
    const std::unique_ptr<QFileDialog, void (*)(QFileDialog *)> owner(
        dialog, [](QFileDialog *d) { d->deleteLater(); });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const std::optional<int> finished =
        co_await qCoro(dialog, &QFileDialog::finished, std::chrono::milliseconds(-1));
    // A popup of the dialog still open as it closes (the file name's completer, when Enter
    // chose a typed name) keeps the application in popup mode, and the window manager's
    // activation of the window below is then dropped: no widget would hold the focus again
    // until a click. The popups go with the dialog, and the window below asks to be active.
    for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
        QApplication::activePopupWidget()->close();
    }
    if (QWidget *below = dialog->parentWidget(); below && below->window()->isVisible()) {
        below->window()->activateWindow();
    }
    if (finished != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        co_return QString();
    }
    co_return dialog->selectedFiles().constFirst();
}
