/*
 * Tests UpdateHelper, the dialog that downloads a disk image and installs it, without running any
 * real system program. The fixture registers a fake folder service and a fake process runner,
 * shows a navigator, and serves the image from a loopback server. Each download test sets the
 * server's response first and then opens the helper, because opening it starts the transfer. The
 * install tests continue from a finished download: they prepare exit codes and output for each
 * program, start the installation, then compare the recorded calls, dialogs, messages and exit
 * codes.
 */
#include "loopback_server.h"

#include "large_screens/home/update_dialogs.h"
#include "large_screens/home/update_helper.h"

#include "core/service_registry.h"
#include "files/folders.h"
#include "process/process_runner_fake.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// Bare names that double as keys: the tests prepare results under these same strings and compare
// them with the program of each recorded call.
const InstallerPrograms fakePrograms{QStringLiteral("hdiutil"), QStringLiteral("open"),
                                     QStringLiteral("osascript"), QStringLiteral("codesign"),
                                     QStringLiteral("spctl")};

// Matches the exact label and skips buttons hidden inside the widget, so a null result means "not
// offered to the user". Visibility is judged relative to the widget, whether or not the window
// itself is on screen. Tests that click the result directly rely on the button being there.
QPushButton *buttonIn(QWidget *widget, const QString &text)
{
    for (QPushButton *button : widget->findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisibleTo(widget)) {
            return button;
        }
    }
    return nullptr;
}

// A navigator in a window, a private temporary folder as the system's, a fake process runner,
// and every snack-bar message recorded.
class UpdateHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_temporary.isValid());
        ASSERT_TRUE(m_server.isListening());
        // Both paths given to the fake are the fixture's temporary folder, which is why the tests
        // can look for downloads there.
        ServiceRegistry::instance().set<Folders>(
            QString::fromLatin1(Folders::serviceName),
            std::make_shared<FakeFolders>(m_temporary.path(), m_temporary.path()));
        ServiceRegistry::instance().set<ProcessRunner>(
            QString::fromLatin1(ProcessRunner::serviceName), m_runner);
        m_navigator.resize(900, 700);
        // The root page is the first entry in the navigator's route list, the one dialogNames()
        // leaves out.
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
        // Using the navigator as context object ends the connection when the navigator is
        // destroyed. Recording every message lets tests assert silence as well as wording.
        QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                         [this](const QString &message) { m_messages << message; });
    }
    void TearDown() override
    {
        // The registry is a process-wide instance that outlives the fixture, so the entries are
        // taken out here to keep one test's fakes from reaching the next.
        ServiceRegistry::instance().remove(QString::fromLatin1(Folders::serviceName));
        ServiceRegistry::instance().remove(QString::fromLatin1(ProcessRunner::serviceName));
    }

    // The server's response has to be set before this call, since the helper begins its download
    // without any further step from the test.
    UpdateHelper *openHelper(const QString &path = QStringLiteral("/Tundro.dmg"))
    {
        auto *helper = new UpdateHelper(m_server.url(path), QStringLiteral("Tundro-latest.dmg"));
        helper->setPrograms(fakePrograms);
        // With no delay, the restart after a successful install comes within the tests' waiting
        // time.
        helper->setRestartDelay(std::chrono::milliseconds(0));
        DialogOptions options;
        options.barrierDismissible = false;
        m_navigator.showDialog(helper, options);
        m_helper = helper;
        return helper;
    }

    // Serves body whole and waits until the helper holds the complete image.
    UpdateHelper *downloaded(const QByteArray &body = QByteArray(4096, 'i'))
    {
        LoopbackServer::Response response;
        response.body = body;
        m_server.setResponse(response);
        UpdateHelper *helper = openHelper();
        // EXPECT and not ASSERT, because a gtest ASSERT can't be used in a function that returns a
        // value. After a timeout the test is marked failed but still receives the helper, so
        // callers that need the file check for it themselves.
        EXPECT_TRUE(QTest::qWaitFor([helper] { return !helper->isDownloading(); }, 10000));
        return helper;
    }

    // Names run from the bottom dialog to the top one, without the root page. With a message
    // dialog over the update dialog the list is "updateHelper" followed by that dialog's name;
    // with no dialog open it is empty.
    QStringList dialogNames() const
    {
        QStringList names;
        for (const QWidget *widget : m_navigator.routeWidgets()) {
            names << widget->objectName();
        }
        return names.mid(1);
    }

    // Members are destroyed in reverse order, so the navigator goes before the runner, the server
    // and the temporary folder that its dialogs work with.
    QTemporaryDir m_temporary;
    LoopbackServer m_server;
    // Shared with the registry: the helper runs programs through the same object on which the
    // tests prepare results and read calls.
    std::shared_ptr<FakeProcessRunner> m_runner = std::make_shared<FakeProcessRunner>();
    Navigator m_navigator;
    QPointer<UpdateHelper> m_helper;
    QStringList m_messages;
};

TEST_F(UpdateHelperTest, ProgressFollowsTheAnnouncedLengthAndTheImageLandsInAPrivateFolder)
{
    QByteArray image(2'000'000, '\0');
    // A pattern that repeats every 256 bytes (i = 37 gives 259, stored as 3), so the comparison at
    // the end checks content and not just length.
    for (int i = 0; i < image.size(); ++i) {
        image[i] = char(i * 7);
    }
    LoopbackServer::Response response;
    response.body = image;
    // The server stops after this many bytes until release() is called. That holds the download at
    // 500,000 of 2,000,000 bytes, a steady quarter that can be checked without racing the
    // transfer.
    response.sendFirst = 500'000;
    m_server.setResponse(response);
    UpdateHelper *helper = openHelper();
    EXPECT_EQ(helper->title(), QStringLiteral("Downloading Update..."));

    ASSERT_TRUE(QTest::qWaitFor([helper] { return helper->receivedBytes() == 500'000; }, 10000));
    // The progress is optional, so the test must stop here if it is missing, before the next line
    // dereferences it.
    ASSERT_TRUE(helper->progress());
    EXPECT_DOUBLE_EQ(*helper->progress(), 0.25);
    EXPECT_EQ(helper->progressText(), QStringLiteral("25%"));
    EXPECT_EQ(helper->progressBar()->value(),
              helper->progressBar()->maximum() / 4); // a quarter of the bar
    EXPECT_TRUE(helper->isDownloading());
    ASSERT_NE(buttonIn(helper, QStringLiteral("Cancel")), nullptr);

    m_server.release();
    ASSERT_TRUE(QTest::qWaitFor([helper] { return !helper->isDownloading(); }, 10000));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    EXPECT_EQ(helper->title(), QStringLiteral("Ready to Install"));
    EXPECT_EQ(helper->progressText(), QStringLiteral("100%"));
    EXPECT_NE(buttonIn(helper, QStringLiteral("Install Now")), nullptr);
    EXPECT_NE(buttonIn(helper, QStringLiteral("Later")), nullptr);
    EXPECT_EQ(buttonIn(helper, QStringLiteral("Cancel")), nullptr);

    // The whole image, written into a folder of its own (owner only) in the temporary folder.
    const QFileInfo file(helper->downloadedFile());
    EXPECT_EQ(file.fileName(), QStringLiteral("Tundro-latest.dmg"));
    const QFileInfo folder(file.absolutePath());
    // The absolute path of a folder's QFileInfo is its parent, so this shows that the private
    // folder lies directly in the temporary one.
    EXPECT_EQ(folder.absolutePath(), QFileInfo(m_temporary.path()).absoluteFilePath());
    // Only the group and other bits are kept by the mask, and none of them may be set. The owner's
    // bits are not checked.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    QFile written(file.absoluteFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, so a mismatch doesn't print two arrays of two megabytes.
    EXPECT_TRUE(written.readAll() == image);

    // A second download never reuses or replaces the first one's folder.
    UpdateHelper *second = downloaded(QByteArray(10, 'x'));
    // The first dialog is still open with its finished image, so both downloads exist side by side
    // under the same file name and only their folders can tell them apart.
    EXPECT_NE(QFileInfo(second->downloadedFile()).absolutePath(), file.absolutePath());
    EXPECT_EQ(QFileInfo(file.absoluteFilePath()).size(), image.size());
}

TEST_F(UpdateHelperTest, WithoutAnnouncedLengthTheBarIsIndeterminate)
{
    LoopbackServer::Response response;
    response.body = QByteArray(300'000, 'z');
    // Without a length there is no total to divide by, so progress() must be empty while
    // receivedBytes() still counts up.
    response.announceLength = false;
    response.sendFirst = 100'000;
    m_server.setResponse(response);
    UpdateHelper *helper = openHelper();
    ASSERT_TRUE(QTest::qWaitFor([helper] { return helper->receivedBytes() >= 100'000; }, 10000));
    EXPECT_FALSE(helper->progress());
    EXPECT_EQ(helper->progressBar()->minimum(), 0);
    EXPECT_EQ(helper->progressBar()->maximum(), 0); // a moving bar, not 0 % or a division by 0
    EXPECT_FALSE(helper->progressText().contains(u'%'));

    m_server.release();
    ASSERT_TRUE(QTest::qWaitFor([helper] { return !helper->isDownloading(); }, 10000));
    // No total was known in advance, so the file size is what shows that the 200,000 bytes sent
    // after the release were also written.
    EXPECT_EQ(QFileInfo(helper->downloadedFile()).size(), 300'000);
}

TEST_F(UpdateHelperTest, CancelClosesAtOnceAndNothingFollows)
{
    LoopbackServer::Response response;
    response.body = QByteArray(1'000'000, 'c');
    response.sendFirst = 200'000;
    m_server.setResponse(response);
    UpdateHelper *helper = openHelper();
    ASSERT_TRUE(QTest::qWaitFor([helper] { return helper->receivedBytes() == 200'000; }, 10000));

    buttonIn(helper, QStringLiteral("Cancel"))->click();
    // Checked straight after the click with no event loop in between: closing must not wait for
    // the network.
    EXPECT_TRUE(dialogNames().isEmpty());
    // The server is now free to send the other 800,000 bytes. The wait runs the event loop so that
    // a late message or write would show up in the checks below.
    m_server.release();
    QTest::qWait(200);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(u'|').toStdString();
    // The partial file stays where it was written.
    const QStringList folders =
        QDir(m_temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The private folder's name isn't known to the test, so exactly one folder has to exist before
    // first() can stand for it. Its file must still have the 200,000 bytes that arrived before the
    // cancel.
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(m_temporary.path())
                            .filePath(folders.first() + QStringLiteral("/Tundro-latest.dmg")))
                  .size(),
              200'000);
}

// One row for each way a download can fail. The message is compared only by its beginning, so the
// cut-short row leaves the network error's own wording open.
struct FailedDownloadCase
{
    const char *name;
    int status;
    bool closeEarly; // the server closes before the announced length
    const char *messageStart;
};

class FailedDownload : public UpdateHelperTest,
                       public ::testing::WithParamInterface<FailedDownloadCase>
{};

TEST_P(FailedDownload, ReportsAndStaysDownloading)
{
    LoopbackServer::Response response;
    response.status = GetParam().status;
    response.body = QByteArray(1000, 'e');
    if (GetParam().closeEarly) {
        // The server promises 5000 bytes but has only 1000 to send, so the transfer must count as
        // failed despite its status 200.
        response.announcedLength = 5000;
    }
    m_server.setResponse(response);
    UpdateHelper *helper = openHelper();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_messages.isEmpty(); }, 10000));
    // The wait above ends at the first message; this extra time would let a second one arrive and
    // break the count of one.
    QTest::qWait(50);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(QString::fromUtf8(GetParam().messageStart)))
        << m_messages.first().toStdString();
    // A failure doesn't end the downloading state: the dialog keeps Cancel, never offers the
    // installation, and reports no file, so the body of an error page can't be taken for an image.
    EXPECT_TRUE(helper->isDownloading());
    EXPECT_TRUE(helper->downloadedFile().isEmpty());
    EXPECT_NE(buttonIn(helper, QStringLiteral("Cancel")), nullptr);
    EXPECT_EQ(buttonIn(helper, QStringLiteral("Install Now")), nullptr);
}

// The last argument names each test after its row, so names must be unique and made of characters
// gtest allows in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedDownload,
    ::testing::Values(FailedDownloadCase{"NotFound", 404, false,
                                         "Download failed: the update server answered with "
                                         "status 404"},
                      FailedDownloadCase{"ServerError", 500, false,
                                         "Download failed: the update server answered with "
                                         "status 500"},
                      FailedDownloadCase{"CutShort", 200, true, "Download failed: "}),
    [](const auto &info) { return std::string(info.param.name); });

// Nothing is expected to listen on this loopback port, so the request gets no answer at all. That
// is reported with "Error: ", unlike the "Download failed: " used once a server has answered.
TEST_F(UpdateHelperTest, UnreachableServerCannotStart)
{
    auto *helper =
        new UpdateHelper(QStringLiteral("http://127.0.0.1:1/T.dmg"), QStringLiteral("T.dmg"));
    m_navigator.showDialog(helper);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_messages.isEmpty(); }, 10000));
    EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("Error: ")))
        << m_messages.first().toStdString();
    EXPECT_TRUE(helper->isDownloading());
}

// ---- Installation -------------------------------------------------------------------------

TEST(VolumePath, IsTheLastFieldOfTheLastVolumeLine)
{
    // Fields are separated by tabs and padded with blanks. The first two lines have no volume and
    // must be passed over; in the third, blanks and quotes within the name stay while the trailing
    // blanks go.
    const QByteArray output = "/dev/disk4          \tGUID_partition_scheme          \t\n"
                              "/dev/disk4s1        \tApple_APFS                     \t\n"
                              "/dev/disk5s1        \t41504653-0000-11AA-AA11-0030654\t"
                              "/Volumes/Tundro 2.0 \"New\"  \n";
    EXPECT_EQ(UpdateHelper::extractVolumePath(output),
              std::optional<QString>(QStringLiteral("/Volumes/Tundro 2.0 \"New\"")));
    // With two volumes listed, the later line wins.
    EXPECT_EQ(UpdateHelper::extractVolumePath("/dev/disk4\tApple_HFS\t/Volumes/A\n"
                                              "/dev/disk5\tApple_HFS\t/Volumes/B\n"),
              std::optional<QString>(QStringLiteral("/Volumes/B")));
    // A mount point without a /Volumes/ part doesn't count, and neither does empty output. Both
    // give an empty optional, not an empty path.
    EXPECT_FALSE(UpdateHelper::extractVolumePath("/dev/disk4\tApple_HFS\t/mnt/x\n"));
    EXPECT_FALSE(UpdateHelper::extractVolumePath(""));
}

// The flags say which steps succeed, and each failing row of the table turns off exactly one. The
// rows fill the fields by position, so a new or moved field means changing every row. Exit codes
// are listed only where the application is expected to end.
struct InstallCase
{
    const char *name;
    bool mounts = true;
    bool volumeLine = true;
    bool hasApp = true;
    bool signatureOk = true;
    bool assessmentOk = true;
    bool copyOk = true;
    QStringList programs; // the programs started, in order
    const char *dialog;   // the dialog left open over the update dialog ("" for none)
    QList<int> exitCodes;
};

class Install : public UpdateHelperTest, public ::testing::WithParamInterface<InstallCase>
{
protected:
    // Describes a program that did start and then returned this code, so a non-zero code means
    // refusal by the program and not a failure to launch it.
    static ProcessResult exited(int code, QByteArray output = {})
    {
        ProcessResult result;
        result.started = true;
        result.exitCode = code;
        result.standardOutput = std::move(output);
        return result;
    }
};

// Names with blanks, quotes and shell punctuation reach every program as one argument each.
const QString volumeName = QStringLiteral("Tundro 'Next' \"2\" $(rm -rf ~); `x`");
const QString appName = QStringLiteral("Tundro \"Beta\" & 'Co'; $HOME.app");

// Prepares a mounted volume on disk and a result for each program, clicks the button, waits for
// the outcome the row expects, then compares the programs, their arguments and what the user is
// shown.
TEST_P(Install, FollowsThePathForItsOutcome)
{
    const InstallCase &c = GetParam();
    UpdateHelper *helper = downloaded();
    ASSERT_FALSE(helper->downloadedFile().isEmpty());
    const QString image = helper->downloadedFile();

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The volume is a plain folder below a temporary root. Its path still contains /Volumes/,
    // which extractVolumePath() needs in order to accept it.
    const QString mount = root.path() + QStringLiteral("/Volumes/") + volumeName;
    // These two folders sit beside the application as on a real image. They must not be mistaken
    // for it, which matters most in the row where no application exists.
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/.background")));
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/Applications")));
    if (c.hasApp) {
        ASSERT_TRUE(QDir().mkpath(mount + u'/' + appName + QStringLiteral("/Contents")));
    }
    const QString bundle = mount + u'/' + appName;

    const QByteArray attachOutput =
        c.volumeLine ? "/dev/disk9\tGUID_partition_scheme\t\n/dev/disk9s1\tApple_HFS\t" +
                           mount.toUtf8() + "\n"
                     : QByteArray("/dev/disk9\tGUID_partition_scheme\t\n");
    // Results must be ready before the click, which starts the installation. The one queued here
    // is for attach; the later detach, also hdiutil, has none prepared for it.
    m_runner->queueResult(QStringLiteral("hdiutil"), exited(c.mounts ? 0 : 1, attachOutput));
    m_runner->setResult(QStringLiteral("codesign"), exited(c.signatureOk ? 0 : 1));
    m_runner->setResult(QStringLiteral("spctl"), exited(c.assessmentOk ? 0 : 3));
    m_runner->setResult(QStringLiteral("osascript"), exited(c.copyOk ? 0 : 1));

    buttonIn(helper, QStringLiteral("Install Now"))->click();
    // Success is recognised by a recorded exit code, and the other rows by a second dialog over
    // the update dialog or by a message. Waiting for the wrong sign would read the calls before
    // the sequence is complete.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !c.exitCodes.isEmpty() ? !m_runner->exitCodes().isEmpty()
                                          : dialogNames().size() == 2 || !m_messages.isEmpty();
        },
        10000));

    QStringList started;
    for (const auto &call : m_runner->calls()) {
        started << call.program;
    }
    EXPECT_EQ(started, c.programs);
    EXPECT_EQ(m_runner->exitCodes(), c.exitCodes);

    // Every argument list, exactly.
    for (const auto &call : m_runner->calls()) {
        const QStringList &args = call.arguments;
        // hdiutil is used for both attaching and detaching, so the first argument tells them
        // apart. value(0) gives an empty string for an empty list where indexing would be invalid.
        if (call.program == QStringLiteral("hdiutil") &&
            args.value(0) == QStringLiteral("attach")) {
            EXPECT_EQ(args,
                      (QStringList{QStringLiteral("attach"), image, QStringLiteral("-nobrowse")}));
        } else if (call.program == QStringLiteral("hdiutil")) {
            EXPECT_EQ(args,
                      (QStringList{QStringLiteral("detach"), mount, QStringLiteral("-quiet")}));
        } else if (call.program == QStringLiteral("codesign")) {
            EXPECT_EQ(args, (QStringList{QStringLiteral("--verify"), QStringLiteral("--deep"),
                                         QStringLiteral("--strict"), bundle}));
        } else if (call.program == QStringLiteral("spctl")) {
            EXPECT_EQ(args, (QStringList{QStringLiteral("--assess"), QStringLiteral("--type"),
                                         QStringLiteral("execute"), bundle}));
        } else if (call.program == QStringLiteral("osascript")) {
            // The script lines come first; the two paths are separate arguments after them,
            // and the script hands them to the shell quoted.
            ASSERT_GE(args.size(), 4);
            EXPECT_EQ(args.mid(args.size() - 2),
                      (QStringList{bundle, QStringLiteral("/Applications/")}));
            const QStringList script = args.mid(0, args.size() - 2);
            // The script part alternates between "-e" and one script line, hence the step of two.
            // No line may contain the volume name: a quote in it would otherwise become part of
            // the script's own text.
            for (qsizetype i = 0; i < script.size(); i += 2) {
                EXPECT_EQ(script[i], QStringLiteral("-e"));
                EXPECT_FALSE(script[i + 1].contains(volumeName));
            }
            // AppleScript's "quoted form of" quotes a value for the shell, so a name containing $(
            // ) or backquotes is copied as a name and not executed.
            EXPECT_TRUE(script.join(u'\n').contains(QStringLiteral("quoted form of sourcePath")));
            EXPECT_TRUE(script.join(u'\n').contains(QStringLiteral("quoted form of targetFolder")));
            EXPECT_TRUE(
                script.join(u'\n').contains(QStringLiteral("with administrator privileges")));
        }
    }

    const QString dialog = QString::fromUtf8(c.dialog);
    if (!dialog.isEmpty()) {
        ASSERT_EQ(dialogNames(), (QStringList{QStringLiteral("updateHelper"), dialog}));
    }
    // The last program started must open the copy in /Applications, not the bundle on the volume,
    // which has been detached by then.
    if (c.exitCodes == QList<int>{0}) {
        EXPECT_EQ(m_runner->calls().constLast().arguments,
                  QStringList{QStringLiteral("/Applications/") + appName});
        EXPECT_EQ(m_messages, QStringList{QStringLiteral("Update installed! Restarting app...")});
    }
}

// The sequence up to the copy: attach, signature check, assessment, copy. The success row adds a
// detach and an open; the cancelled prompt adds only an open.
const QStringList signAndCopy = {QStringLiteral("hdiutil"), QStringLiteral("codesign"),
                                 QStringLiteral("spctl"), QStringLiteral("osascript")};

// Each failure cuts the sequence at its step and goes on to "open" for a manual install. No second
// hdiutil is expected after a failure, so a mounted volume stays available to the user. In
// MountRefused the output still names a volume, which shows that the exit code decides. A volume
// missing from the output leads to a different dialog than a volume without an application.
INSTANTIATE_TEST_SUITE_P(
    Table, Install,
    ::testing::Values(
        InstallCase{"Installed",
                    true,
                    true,
                    true,
                    true,
                    true,
                    true,
                    signAndCopy + QStringList{QStringLiteral("hdiutil"), QStringLiteral("open")},
                    "",
                    {0}},
        InstallCase{"MountRefused",
                    false,
                    true,
                    true,
                    true,
                    true,
                    true,
                    {QStringLiteral("hdiutil"), QStringLiteral("open")},
                    "manualInstallRequired",
                    {}},
        InstallCase{"NoApplicationInVolume",
                    true,
                    true,
                    false,
                    true,
                    true,
                    true,
                    {QStringLiteral("hdiutil"), QStringLiteral("open")},
                    "manualInstallRequired",
                    {}},
        InstallCase{"NoVolumeInOutput",
                    true,
                    false,
                    true,
                    true,
                    true,
                    true,
                    {QStringLiteral("hdiutil"), QStringLiteral("open")},
                    "updateDownloadComplete",
                    {}},
        InstallCase{"SignatureRefused",
                    true,
                    true,
                    true,
                    false,
                    true,
                    true,
                    {QStringLiteral("hdiutil"), QStringLiteral("codesign"), QStringLiteral("open")},
                    "manualInstallNeeded",
                    {}},
        InstallCase{"AssessmentRefused",
                    true,
                    true,
                    true,
                    true,
                    false,
                    true,
                    {QStringLiteral("hdiutil"), QStringLiteral("codesign"), QStringLiteral("spctl"),
                     QStringLiteral("open")},
                    "manualInstallNeeded",
                    {}},
        InstallCase{"PasswordPromptCancelled",
                    true,
                    true,
                    true,
                    true,
                    true,
                    false,
                    signAndCopy + QStringList{QStringLiteral("open")},
                    "manualInstallNeeded",
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateHelperTest, CopyNotDoneGuidesToTheNamedApplication)
{
    UpdateHelper *helper = downloaded();
    QTemporaryDir root;
    const QString mount = root.path() + QStringLiteral("/Volumes/") + volumeName;
    ASSERT_TRUE(QDir().mkpath(mount + u'/' + appName));
    ProcessResult attached;
    attached.started = true;
    attached.exitCode = 0;
    attached.standardOutput = "/dev/disk9s1\tApple_HFS\t" + mount.toUtf8() + "\n";
    m_runner->queueResult(QStringLiteral("hdiutil"), attached);
    ProcessResult refused;
    refused.started = true;
    refused.exitCode = 1; // the user cancelled the administrator prompt
    m_runner->setResult(QStringLiteral("osascript"), refused);

    // Runs the event loop until the coroutine has finished, so the dialog can be checked at once
    // without polling.
    QCoro::waitFor(helper->installUpdate(helper->downloadedFile()));
    auto *dialog = qobject_cast<UpdateMessageDialog *>(m_navigator.currentWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("Manual Installation Needed"));
    // The instruction names the application found on the volume, special characters included.
    // value(2) gives an empty string if there are too few lines, so the test fails without reading
    // past the end.
    EXPECT_EQ(dialog->lines().value(2),
              QStringLiteral("1. Find \"") + appName + QStringLiteral("\" in the mounted disk"));
    // The Applications folder itself is opened as the place to drag to.
    EXPECT_EQ(m_runner->calls().constLast().arguments,
              QStringList{QStringLiteral("/Applications")});

    // "Show Update File" opens the mounted volume and leaves the dialog open.
    buttonIn(dialog, QStringLiteral("Show Update File"))->click();
    EXPECT_EQ(m_runner->calls().constLast().program, QStringLiteral("open"));
    EXPECT_EQ(m_runner->calls().constLast().arguments, QStringList{mount});
    EXPECT_EQ(dialogNames().size(), 2);

    // "Close App" closes both dialogs and ends the application.
    buttonIn(dialog, QStringLiteral("Close App"))->click();
    EXPECT_TRUE(dialogNames().isEmpty());
    // The fake records the exit code, so the test process carries on after the application has
    // "ended".
    EXPECT_EQ(m_runner->exitCodes(), QList<int>{0});
}

TEST_F(UpdateHelperTest, MountRefusedOpensTheImageAndCloseAppNowEnds)
{
    UpdateHelper *helper = downloaded();
    ProcessResult refused;
    refused.started = true;
    refused.exitCode = 1;
    m_runner->queueResult(QStringLiteral("hdiutil"), refused);
    QCoro::waitFor(helper->installUpdate(helper->downloadedFile()));
    EXPECT_EQ(m_runner->calls().constLast().program, QStringLiteral("open"));
    // No volume was mounted, so the image file itself is opened for the user.
    EXPECT_EQ(m_runner->calls().constLast().arguments, QStringList{helper->downloadedFile()});
    auto *dialog = qobject_cast<UpdateMessageDialog *>(m_navigator.currentWidget());
    ASSERT_NE(dialog, nullptr);
    // The volume's content was never seen, so these steps speak of "the app" and can't name it.
    EXPECT_EQ(dialog->lines(),
              (QStringList{QStringLiteral("Please complete the installation manually:"),
                           QStringLiteral("1. The DMG file has been opened"),
                           QStringLiteral("2. Drag the app to your Applications folder"),
                           QStringLiteral("3. Close this app"),
                           QStringLiteral("4. Open the new version from Applications")}));
    buttonIn(dialog, QStringLiteral("Close App Now"))->click();
    EXPECT_TRUE(dialogNames().isEmpty());
    EXPECT_EQ(m_runner->exitCodes(), QList<int>{0});
}

TEST_F(UpdateHelperTest, WithoutTheSystemProgramsNothingIsRunAndThePathIsShown)
{
    UpdateHelper *helper = downloaded();
    // Replaced only after the download, which needs none of these programs. An installation
    // without them must fall back to telling the user where the image is, keep that file, and open
    // no further dialog.
    helper->setPrograms(InstallerPrograms{});
    QCoro::waitFor(helper->installUpdate(helper->downloadedFile()));
    EXPECT_TRUE(m_runner->calls().isEmpty());
    EXPECT_EQ(m_messages,
              QStringList{QStringLiteral("Update saved to: ") + helper->downloadedFile()});
    EXPECT_EQ(dialogNames(), QStringList{QStringLiteral("updateHelper")});
    EXPECT_TRUE(QFileInfo::exists(helper->downloadedFile()));
}

} // namespace
