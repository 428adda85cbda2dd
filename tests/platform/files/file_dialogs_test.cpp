#include "files/file_dialogs_fake.h"
#include "files/file_dialogs_qt.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

class FileDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_window.resize(800, 600);
        m_window.show();
    }

    QString writeFile(const QString &name, const QByteArray &content) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Waits for the dialog over the window, then lets the user choose path or cancel.
    void answerDialog(const QString &path)
    {
        QFileDialog *dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (QFileDialog *open : m_window.findChildren<QFileDialog *>()) {
                if (open->isVisible()) {
                    dialog = open;
                }
            }
            return dialog != nullptr;
        }));
        if (!dialog) {
            return;
        }
        m_lastDialog = dialog;
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QTemporaryDir m_dir;
    QWidget m_window;
    QPointer<QFileDialog> m_lastDialog;
};

TEST_F(FileDialogsTest, OpenReadsTheChosenFileWithinItsLimit)
{
    QtFileDialogs dialogs(&m_window);
    const QString path = writeFile(QStringLiteral("questions.docx"), QByteArray(2048, 'x'));

    auto task = dialogs.openFile({QStringLiteral("Import"), {QStringLiteral("docx")}, true, 4096});
    answerDialog(path);
    const FileDialogResult result = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(result.chosen()) << result.error.toStdString();
    EXPECT_EQ(result.name, QStringLiteral("questions.docx"));
    EXPECT_EQ(result.bytes.size(), 2048);
    EXPECT_TRUE(m_lastDialog->nameFilters().join(u';').contains(QStringLiteral("*.docx")));

    auto tooLarge = dialogs.openFile({QStringLiteral("Import"), {}, true, 1024});
    answerDialog(path);
    const FileDialogResult refused = QCoro::waitFor(std::move(tooLarge));
    EXPECT_EQ(refused.outcome, FileDialogResult::Outcome::Failed);
    EXPECT_TRUE(refused.bytes.isEmpty());
    EXPECT_FALSE(refused.error.isEmpty());
}

TEST_F(FileDialogsTest, CancellingIsNotAFailure)
{
    QtFileDialogs dialogs(&m_window);
    auto task = dialogs.saveFile({QStringLiteral("Save PDF File"),
                                  QStringLiteral("exam_scores.pdf"),
                                  {QStringLiteral("pdf")}});
    answerDialog(QString());
    const FileDialogResult result = QCoro::waitFor(std::move(task));
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Cancelled);
    EXPECT_TRUE(result.error.isEmpty());
}

TEST_F(FileDialogsTest, SaveAddsTheExtensionToANameWithoutOne)
{
    QtFileDialogs dialogs(&m_window);
    auto task = dialogs.saveFile({QStringLiteral("Save Excel File"),
                                  QStringLiteral("exam_scores.xlsx"),
                                  {QStringLiteral("xlsx")}});
    answerDialog(m_dir.filePath(QStringLiteral("results")));
    const FileDialogResult result = QCoro::waitFor(std::move(task));
    ASSERT_TRUE(result.chosen());
    EXPECT_EQ(result.name, QStringLiteral("results.xlsx"));
    EXPECT_FALSE(QFile::exists(result.path)) << "choosing a path writes nothing";
}

// Enter on a typed file name closes the dialog while its completer's list is still open. The
// list goes with the dialog: left open, the application stays in popup mode and drops the
// activation of the window below, so that no widget takes a key again until a click.
TEST_F(FileDialogsTest, ChoosingWhileTheDialogsPopupIsOpenClosesItAndActivatesTheWindowBelow)
{
    QtFileDialogs dialogs(&m_window);
    const QString path = writeFile(QStringLiteral("essays.docx"), "docx");
    auto task = dialogs.openFile({QStringLiteral("Import"), {QStringLiteral("docx")}, true, 4096});
    ASSERT_TRUE(QTest::qWaitFor([this] {
        const QList<QFileDialog *> open = m_window.findChildren<QFileDialog *>();
        return !open.isEmpty() && open.first()->isVisible();
    }));
    QFileDialog *dialog = m_window.findChildren<QFileDialog *>().first();
    auto *completions = new QListView(dialog);
    completions->setWindowFlags(Qt::Popup);
    completions->show();
    ASSERT_EQ(QApplication::activePopupWidget(), completions);

    answerDialog(path);
    ASSERT_TRUE(QCoro::waitFor(std::move(task)).chosen());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == &m_window; }));
}

TEST_F(FileDialogsTest, UnreadableChoiceFails)
{
    const FileDialogResult result =
        FileDialogs::readChosenFile(m_dir.filePath(QStringLiteral("gone.png")), 1024);
    EXPECT_EQ(result.outcome, FileDialogResult::Outcome::Failed);
    EXPECT_FALSE(result.error.isEmpty());
}

TEST_F(FileDialogsTest, FakeAnswersInOrderAndReadsChosenFiles)
{
    FakeFileDialogs dialogs;
    const QString image = writeFile(QStringLiteral("diagram.v2.png"), "png-bytes");
    dialogs.queueChoice(image);
    const FileDialogResult picked = QCoro::waitFor(dialogs.pickImage());
    EXPECT_EQ(picked.bytes, "png-bytes");
    EXPECT_EQ(QCoro::waitFor(dialogs.pickImage()).outcome, FileDialogResult::Outcome::Cancelled);
    EXPECT_EQ(dialogs.imageRequests(), 2);
}

} // namespace
