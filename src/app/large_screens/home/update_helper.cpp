/*
 * Downloads an update image and, on macOS, installs it, falling back to manual instructions when a
 * step fails. The first show event starts the transfer; readChunk() streams it to a file in a
 * fresh private folder, and downloadFinished() checks the result before unlocking the Install
 * button. installUpdate() then mounts the image, verifies the bundle, copies it to the
 * applications folder and restarts. Member flags hold the state, and refresh() turns them into
 * what is visible, so it has to run after each change. The install steps are coroutines that may
 * outlive the widget, hence the QPointer checks after each wait.
 */
#include "large_screens/home/update_helper.h"

#include "constants/colors.h"
#include "controls/icons.h"
#include "large_screens/home/update_dialogs.h"

#include "core/service_registry.h"
#include "files/folders.h"
#include "net/http_transport.h"
#include "process/process_runner.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace {

// Resolution of the progress bar: progress() yields a share from 0 to 1, and refresh() scales it
// to this range, so one step is a tenth of a percent.
constexpr int barSteps = 1000;
// The largest disk image taken: far above any release of the application, so that a server
// that sends without end cannot fill the disk.
constexpr qint64 maxImageBytes = qint64(4) * 1024 * 1024 * 1024;
// The trailing slash is needed: the restart path is made by appending the bundle name directly, as
// in "/Applications/" + "Demo.app".
const QString applicationsFolder = QStringLiteral("/Applications/");

// The privileged copy. The two paths arrive as the script's arguments and enter the shell
// command only through "quoted form of", so no character of a volume or bundle name can change
// what the shell runs.
const QStringList copyScript = {
    QStringLiteral("on run argv"),
    QStringLiteral("set sourcePath to item 1 of argv"),
    QStringLiteral("set targetFolder to item 2 of argv"),
    QStringLiteral("do shell script \"/bin/cp -R \" & quoted form of sourcePath & \" \" & "
                   "quoted form of targetFolder with administrator privileges"),
    QStringLiteral("end run"),
};

// Looked up afresh on each call and possibly null, so callers either test the result or pass it to
// runProgram(), which does.
std::shared_ptr<ProcessRunner> processRunner()
{
    return ServiceRegistry::instance().get<ProcessRunner>(
        QString::fromLatin1(ProcessRunner::serviceName));
}

// Runs program unless this system does not have it (empty name) or no runner is registered.
QCoro::Task<ProcessResult> runProgram(std::shared_ptr<ProcessRunner> runner, QString program,
                                      QStringList arguments)
{
    if (program.isEmpty() || !runner) {
        ProcessResult missing;
        missing.error = QStringLiteral("This system has no program for this step");
        co_return missing;
    }
    co_return co_await runner->run(std::move(program), std::move(arguments));
}

// Prefers the runner's own error text. Otherwise it joins the exit status and the trimmed standard
// error: exit code 1 with "denied\n" gives "exit status 1: denied", and with no output just "exit
// status 1".
QString describeFailure(const ProcessResult &result)
{
    if (!result.error.isEmpty()) {
        return result.error;
    }
    QString text = QStringLiteral("exit status ") + QString::number(result.exitCode);
    const QString detail = QString::fromUtf8(result.standardError).trimmed();
    if (!detail.isEmpty()) {
        text += QStringLiteral(": ") + detail;
    }
    return text;
}

// A round check mark, drawn with the shared icon painter.
class CheckCircleIcon final : public QWidget
{
public:
    CheckCircleIcon(QColor color, int size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, IconKind::CheckCircle, QRectF(rect()), m_color);
    }

private:
    QColor m_color;
};

} // namespace

// The values are matched to the struct's fields by position, so their order has to follow its
// declaration. Absolute paths keep the choice of program independent of PATH. Elsewhere the fields
// keep their defaults, and runProgram() starts nothing for an empty name.
InstallerPrograms InstallerPrograms::system()
{
#if defined(Q_OS_MACOS)
    return InstallerPrograms{
        QStringLiteral("/usr/bin/hdiutil"),   QStringLiteral("/usr/bin/open"),
        QStringLiteral("/usr/bin/osascript"), QStringLiteral("/usr/bin/codesign"),
        QStringLiteral("/usr/sbin/spctl"),
    };
#else
    return InstallerPrograms{};
#endif
}

UpdateHelper::UpdateHelper(QString downloadUrl, QString fileName, QWidget *parent)
    : QWidget(parent)
    , m_downloadUrl(std::move(downloadUrl))
    , m_fileName(std::move(fileName))
{
    setObjectName(QStringLiteral("updateHelper"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new UpdateMessageDialog(QStringLiteral("Downloading Update..."), this);
    outer->addWidget(m_frame);

    m_pages = new QStackedWidget(m_frame);

    // Page 0 of the stack, with the finished page added after it as page 1. refresh() selects them
    // by these indexes, so the order of the addWidget() calls matters.
    auto *downloading = new QWidget(m_pages);
    auto *downloadingLayout = new QVBoxLayout(downloading);
    downloadingLayout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QProgressBar(downloading);
    m_bar->setRange(0, barSteps);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    downloadingLayout->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("Downloading update..."), downloading);
    caption->setTextFormat(Qt::PlainText);
    row->addWidget(caption);
    row->addStretch(1);
    m_percent = new QLabel(downloading);
    m_percent->setTextFormat(Qt::PlainText);
    QFont bold = m_percent->font();
    bold.setBold(true);
    m_percent->setFont(bold);
    row->addWidget(m_percent);
    downloadingLayout->addLayout(row);
    m_pages->addWidget(downloading);

    auto *done = new QWidget(m_pages);
    auto *doneLayout = new QVBoxLayout(done);
    doneLayout->setContentsMargins(0, 0, 0, 0);
    doneLayout->addWidget(new CheckCircleIcon(Colors::secondary, 48, done), 0, Qt::AlignHCenter);
    auto *complete = new QLabel(QStringLiteral("Download complete!"), done);
    complete->setTextFormat(Qt::PlainText);
    complete->setAlignment(Qt::AlignHCenter);
    doneLayout->addWidget(complete);
    auto *next = new QLabel(QStringLiteral("Click Install to continue. The application will "
                                           "close to complete the update process."),
                            done);
    next->setTextFormat(Qt::PlainText);
    next->setWordWrap(true);
    next->setAlignment(Qt::AlignHCenter);
    doneLayout->addWidget(next);
    m_pages->addWidget(done);
    m_frame->addWidget(m_pages);

    // refresh() finds this button by its object name and uses the result without a null test, so
    // the name has to be the same in both places.
    m_frame->addButton(QStringLiteral("Cancel"), [this] { cancel(); })
        ->setObjectName(QStringLiteral("cancelButton"));
    // Closes the helper without setting m_cancelled. The button is visible only once the download
    // has completed, so there is no transfer left to stop.
    m_later = m_frame->addButton(QStringLiteral("Later"), [this] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->removeRoute(this);
        }
    });
    // Both conditions keep a second install from starting. The returned task is dropped on
    // purpose: a QCoro task starts at once and runs on without its Task object.
    m_install = m_frame->addButton(QStringLiteral("Install Now"), [this] {
        if (!m_downloadedFile.isEmpty() && !m_installing) {
            installUpdate(m_downloadedFile);
        }
    });
    // Has to come last, since it touches the bar, the labels and all three buttons.
    refresh();
}

UpdateHelper::~UpdateHelper()
{
    // Disconnecting first keeps any signal raised by abort() from reaching a widget that is being
    // destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

// Empty while the total size is unknown, which also avoids a division by zero; refresh() then
// shows a byte count instead of a percentage.
std::optional<double> UpdateHelper::progress() const
{
    if (m_total <= 0) {
        return std::nullopt;
    }
    return double(m_received) / double(m_total);
}

QString UpdateHelper::title() const
{
    return m_frame->title();
}

QString UpdateHelper::progressText() const
{
    return m_percent->text();
}

void UpdateHelper::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again. The flag is set before the download
    // starts and not reset here, so there is one attempt per helper, even if that attempt fails.
    if (!m_started) {
        m_started = true;
        startDownload();
    }
}

void UpdateHelper::startDownload()
{
    QString base;
    if (auto folders =
            ServiceRegistry::instance().get<Folders>(QString::fromLatin1(Folders::serviceName))) {
        base = folders->temporary();
    }
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    // A folder of our own (mode 0700, created exclusively), so that nobody else on this
    // computer can plant or swap the image between the download and the installation.
    QTemporaryDir folder(QDir(base).filePath(QStringLiteral("tundro-update-XXXXXX")));
    if (!folder.isValid()) {
        showPlainSnackBar(QStringLiteral("Error: ") + folder.errorString(),
                          std::chrono::milliseconds(4000));
        return;
    }
    // The QTemporaryDir object dies when this method returns. With automatic removal on, it would
    // take the folder and the image being written with it.
    folder.setAutoRemove(false);
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    QFile::setPermissions(folder.path(), ownerOnly);
    // Only the last part of the given name is used, so directories in it cannot lead out of the
    // folder: "../x/Demo.dmg" becomes "Demo.dmg".
    m_targetPath = QDir(folder.path()).filePath(QFileInfo(m_fileName).fileName());

    m_file = std::make_unique<QFile>(m_targetPath);
    // NewOnly makes opening fail if the file already exists, rather than overwrite it.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString error = m_file->errorString();
        m_file.reset();
        showPlainSnackBar(QStringLiteral("Error: ") + error, std::chrono::milliseconds(4000));
        return;
    }

    // Created only if no transport is set yet, so one that is already in place is used as it is.
    if (!m_network) {
        m_network = createHttpTransport();
    }
    HttpRequest request;
    request.url = QUrl(m_downloadUrl);
    request.redirects = HttpRedirects::NoLessSafe;
    // However long the image takes on a slow line: the download ends when it stalls, or when
    // the user cancels. It streams to the file, so only a bound on its size remains.
    request.timeout = std::nullopt;
    request.maxBodySize = maxImageBytes;
    // release() gives up the smart pointer's ownership, and setParent() hands the call to this
    // widget, which deletes it at the latest along with itself.
    m_reply = m_network->start(std::move(request)).release();
    m_reply->setParent(this);
    connect(m_reply, &HttpCall::readyRead, this, &UpdateHelper::readChunk);
    connect(m_reply, &HttpCall::finished, this, &UpdateHelper::downloadFinished);
}

void UpdateHelper::readChunk()
{
    if (!m_reply) {
        return;
    }
    // Runs for the first chunk only: it checks the status and notes the announced length. A
    // missing length is stored as 0, which progress() reports as unknown. A reply without a status
    // passes this check.
    if (!m_streamStarted) {
        const std::optional<int> status = m_reply->status();
        if (status && (*status < 200 || *status > 299)) {
            // An error page is not an image: nothing of it is written.
            failDownload(
                QStringLiteral("Download failed: the update server answered with status ") +
                QString::number(*status));
            return;
        }
        m_streamStarted = true;
        m_total = m_reply->contentLength().value_or(0);
    }
    // Read even after a cancellation, so that the arriving data is drained and discarded instead
    // of written.
    const QByteArray chunk = m_reply->readAll();
    if (m_cancelled || !m_file) {
        return;
    }
    // A short write, for instance on a full disk, ends the download, because the image would have
    // a hole in it.
    if (m_file->write(chunk) != chunk.size()) {
        failDownload(QStringLiteral("Download failed: ") + m_file->errorString());
        return;
    }
    m_received += chunk.size();
    refresh();
}

void UpdateHelper::downloadFinished()
{
    if (!m_reply) {
        return;
    }
    HttpCall *reply = m_reply;
    // Cleared so that later calls return early. The local pointer stays usable below, because
    // deleteLater() waits for the event loop.
    m_reply = nullptr;
    reply->deleteLater();
    // The last bytes may arrive together with the finished signal. readChunk() works on m_reply,
    // so it is put back for that call; finding it null afterwards means failDownload() has already
    // reported an error. The file has to stay open until this is done.
    if (reply->bytesAvailable() > 0) {
        m_reply = reply;
        readChunk();
        if (!m_reply) {
            return; // failed while reading the rest
        }
        m_reply = nullptr;
    }
    if (m_file) {
        m_file->close();
    }
    if (m_cancelled) {
        return;
    }
    // Checked again here because an error reply without a body never reaches readChunk(). It comes
    // before the transport error so that the message names the status, for example 404.
    const std::optional<int> status = reply->status();
    if (status && (*status < 200 || *status > 299)) {
        failDownload(QStringLiteral("Download failed: the update server answered with status ") +
                     QString::number(*status));
        return;
    }
    if (const QString error = reply->error(); !error.isEmpty()) {
        failDownload(
            (m_streamStarted ? QStringLiteral("Download failed: ") : QStringLiteral("Error: ")) +
            error);
        return;
    }
    // Catches a transfer that ended early without an error: 900 bytes of an announced 1000 fail.
    // With no announced length there is nothing to compare.
    if (m_total > 0 && m_received != m_total) {
        failDownload(QStringLiteral("Download failed: received ") + QString::number(m_received) +
                     QStringLiteral(" of ") + QString::number(m_total) + QStringLiteral(" bytes"));
        return;
    }
    // Reached only when all checks have passed. Setting m_downloadedFile is what lets the Install
    // button act, and clearing m_downloading makes refresh() show the finished page.
    m_downloading = false;
    m_downloadedFile = m_targetPath;
    refresh();
}

// Ends the transfer from either reading or finishing. Clearing m_reply turns late calls of
// readChunk() and downloadFinished() into no-ops and tells downloadFinished() that its nested read
// failed. m_downloading is left alone, so the Install button does not appear.
void UpdateHelper::failDownload(const QString &message)
{
    if (m_reply) {
        HttpCall *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // Deleting a reply that has not finished ends its transfer.
        reply->deleteLater();
    }
    if (m_file) {
        m_file->close();
    }
    showPlainSnackBar(message, std::chrono::milliseconds(4000));
    refresh();
}

void UpdateHelper::cancel()
{
    // Should the widget stay alive after this, incoming chunks are dropped and downloadFinished()
    // stops before it offers the file for installation.
    m_cancelled = true;
    Q_EMIT stateChanged();
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

// Derives the whole display from the flags and counters, then emits stateChanged(). It changes
// none of them itself, so it can be called at any time after construction.
void UpdateHelper::refresh()
{
    m_frame->setTitle(m_downloading ? QStringLiteral("Downloading Update...")
                                    : QStringLiteral("Ready to Install"));
    m_pages->setCurrentIndex(m_downloading ? 0 : 1);
    if (const auto share = progress()) {
        m_bar->setRange(0, barSteps);
        // With 3 of 8 bytes the share is 0.375: the bar goes to 375 and the label reads 38%. The
        // clamp keeps the bar in range if more arrives than was announced.
        m_bar->setValue(int(std::clamp(*share, 0.0, 1.0) * barSteps));
        m_percent->setText(QString::number(qRound(*share * 100)) + QStringLiteral("%"));
    } else {
        // No announced length: a moving bar and the size received so far.
        m_bar->setRange(0, 0);
        m_percent->setText(QLocale().formattedDataSize(m_received));
    }
    const auto cancelButton = m_frame->findChild<QPushButton *>(QStringLiteral("cancelButton"));
    cancelButton->setVisible(m_downloading);
    m_later->setVisible(!m_downloading);
    m_install->setVisible(!m_downloading);
    m_later->setEnabled(!m_installing);
    m_install->setEnabled(!m_installing);
    Q_EMIT stateChanged();
}

// Without a SnackBarHost for this widget the message is silently dropped.
void UpdateHelper::showPlainSnackBar(const QString &message, std::chrono::milliseconds duration)
{
    if (SnackBarHost *host = SnackBarHost::of(this)) {
        SnackBar bar;
        bar.message = message;
        bar.duration = duration;
        host->showSnackBar(std::move(bar));
    }
}

// Removes the given dialog first and then the helper itself. A null argument closes just the
// helper, and without a Navigator nothing happens.
void UpdateHelper::closeDialogs(QWidget *alsoClose)
{
    if (Navigator *navigator = Navigator::of(this)) {
        if (alsoClose != nullptr) {
            navigator->removeRoute(alsoClose);
        }
        navigator->removeRoute(this);
    }
}

// Searches from the end for the last line that names a mounted volume and takes its last
// tab-separated field. "/dev/disk4s1\tApple_HFS\t/Volumes/Demo 2" gives "/Volumes/Demo 2":
// splitting on tabs keeps spaces in volume names intact. No such line gives an empty result.
std::optional<QString> UpdateHelper::extractVolumePath(const QByteArray &output)
{
    const QStringList lines = QString::fromUtf8(output).split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains(QLatin1String("/Volumes/"))) {
            return line->split(u'\t').constLast().trimmed();
        }
    }
    return std::nullopt;
}

// Looks at the top level of the volume only and returns the first name ending in ".app",
// case-sensitively. The iterator does not sort, so with several bundles the choice depends on the
// file system.
std::optional<QString> UpdateHelper::appNameFromVolume(const QString &mountPoint)
{
    const QDir volume(mountPoint);
    if (!volume.exists()) {
        qCDebug(lcUpdate) << "Error finding .app in volume:" << mountPoint << "cannot be listed";
        return std::nullopt;
    }
    QDirIterator entries(mountPoint,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (path.endsWith(QLatin1String(".app"))) {
            return QFileInfo(path).fileName();
        }
    }
    return std::nullopt;
}

QCoro::Task<> UpdateHelper::installUpdate(QString imagePath)
{
    // The widget can be destroyed during any co_await below. This pointer then becomes null, so it
    // is tested before each use, and the values needed later are copied into locals first.
    const QPointer<UpdateHelper> self(this);
    const InstallerPrograms programs = m_programs;
    const std::chrono::milliseconds restartDelay = m_restartDelay;
    const std::shared_ptr<ProcessRunner> runner = processRunner();
    m_installing = true;
    refresh();
    // Re-enables the buttons on every path that leaves the app running. Capturing self by
    // reference is fine, as both live in the coroutine's frame.
    const auto finish = [&self] {
        if (self) {
            self->m_installing = false;
            self->refresh();
        }
    };

    QString error;
    // The loop body runs once; it exists so that break can jump to the shared error handling after
    // it.
    do {
        // The -nobrowse option keeps the mounted volume from showing up in Finder.
        const QStringList attachArguments{QStringLiteral("attach"), imagePath,
                                          QStringLiteral("-nobrowse")};
        const ProcessResult attached =
            co_await runProgram(runner, programs.hdiutil, attachArguments);
        if (!attached.succeeded()) {
            qCDebug(lcUpdate) << "Mounting the image failed:" << describeFailure(attached);
            if (self) {
                co_await self->openDmgManually(imagePath);
            }
            finish();
            co_return;
        }
        const std::optional<QString> mountPoint = extractVolumePath(attached.standardOutput);
        if (!mountPoint) {
            error = QStringLiteral("Could not extract volume path from hdiutil output");
            break;
        }
        const std::optional<QString> appName = appNameFromVolume(*mountPoint);
        if (!appName) {
            if (self) {
                co_await self->openDmgManually(imagePath);
            }
            finish();
            co_return;
        }
        const QString bundle = *mountPoint + QStringLiteral("/") + *appName;

        // Only a bundle that the system accepts as signed and fit to run is installed.
        const QStringList verifyArguments{QStringLiteral("--verify"), QStringLiteral("--deep"),
                                          QStringLiteral("--strict"), bundle};
        const ProcessResult signature =
            co_await runProgram(runner, programs.codesign, verifyArguments);
        // The signature is verified first, and the system's policy assessment runs only if that
        // succeeded. Both have to pass before anything is copied.
        bool accepted = signature.succeeded();
        if (accepted) {
            const QStringList assessArguments{QStringLiteral("--assess"), QStringLiteral("--type"),
                                              QStringLiteral("execute"), bundle};
            const ProcessResult assessment =
                co_await runProgram(runner, programs.spctl, assessArguments);
            accepted = assessment.succeeded();
            if (!accepted) {
                qCDebug(lcUpdate) << "The bundle was not accepted:" << describeFailure(assessment);
            }
        } else {
            qCDebug(lcUpdate) << "The bundle's signature was refused:"
                              << describeFailure(signature);
        }
        if (!accepted) {
            if (self) {
                co_await self->showManualInstallDialog(*mountPoint, *appName);
            }
            finish();
            co_return;
        }

        // Each script line becomes its own -e option, so the five lines make ten arguments. The
        // two paths follow, and osascript passes them to the run handler as items 1 and 2: source
        // first, target folder second.
        QStringList scriptArguments;
        for (const QString &line : copyScript) {
            scriptArguments << QStringLiteral("-e") << line;
        }
        scriptArguments << bundle << applicationsFolder;
        const ProcessResult copied =
            co_await runProgram(runner, programs.osascript, scriptArguments);
        // A dismissed password prompt ends up here too. The volume stays mounted, because the
        // dialog tells the user to drag the app from it.
        if (!copied.succeeded()) {
            qCDebug(lcUpdate) << "The copy was refused or failed:" << describeFailure(copied);
            if (self) {
                co_await self->showManualInstallDialog(*mountPoint, *appName);
            }
            finish();
            co_return;
        }

        // Only possible after the copy, which reads from the volume. The result is ignored, since
        // a volume that stays mounted does not affect the installed app.
        const QStringList detachArguments{QStringLiteral("detach"), *mountPoint,
                                          QStringLiteral("-quiet")};
        co_await runProgram(runner, programs.hdiutil, detachArguments);
        if (self) {
            self->showPlainSnackBar(QStringLiteral("Update installed! Restarting app..."),
                                    std::chrono::milliseconds(2000));
        }
        // Leaves the message on screen for a moment. From here on only locals are used, so the
        // restart goes ahead even if the widget is gone.
        co_await QCoro::sleepFor(restartDelay);
        const QStringList restartArguments{applicationsFolder + *appName};
        co_await runProgram(runner, programs.open, restartArguments);
        // Has to follow the open call, because exiting ends the process that runs this coroutine.
        if (runner) {
            runner->exitApplication(0);
        }
        co_return;
    } while (false);

    // Reached only through the break above, when the image was mounted but its mount point could
    // not be read. The user is shown the downloaded file instead.
    qCDebug(lcUpdate) << "Installation error:" << error;
    if (self) {
        co_await self->openFileLocation(imagePath);
    }
    finish();
}

// Fallback for an image that could not be mounted or holds no app: the system opens it and a
// dialog lists the remaining steps. The path is taken by value, because a reference could dangle
// once the coroutine suspends.
QCoro::Task<> UpdateHelper::openDmgManually(QString imagePath)
{
    const QPointer<UpdateHelper> self(this);
    const QStringList openArguments{imagePath};
    const ProcessResult opened =
        co_await runProgram(processRunner(), m_programs.open, openArguments);
    if (!self) {
        co_return;
    }
    if (!opened.succeeded()) {
        // The steps below start with an opened image; without it, show the image's folder.
        qCDebug(lcUpdate) << "Could not open the image:" << describeFailure(opened);
        co_await openFileLocation(imagePath);
        co_return;
    }
    auto *dialog = new UpdateMessageDialog(QStringLiteral("Manual Installation Required"));
    dialog->setObjectName(QStringLiteral("manualInstallRequired"));
    dialog->addText(QStringLiteral("Please complete the installation manually:"));
    dialog->addText(QStringLiteral("1. The DMG file has been opened"));
    dialog->addText(QStringLiteral("2. Drag the app to your Applications folder"));
    dialog->addText(QStringLiteral("3. Close this app"));
    dialog->addText(QStringLiteral("4. Open the new version from Applications"));
    dialog->addButton(QStringLiteral("OK"), [self, dialog] {
        if (self) {
            self->closeDialogs(dialog);
        }
    });
    // The exit stands outside the self test, so the button still closes the app when the helper no
    // longer exists.
    dialog->addButton(QStringLiteral("Close App Now"), [self, dialog] {
        if (self) {
            self->closeDialogs(dialog);
        }
        if (auto runner = processRunner()) {
            runner->exitApplication(0);
        }
    });
    DialogOptions options;
    // A click outside does not close the dialog, so the user has to pick one of its buttons.
    options.barrierDismissible = false;
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->showDialog(dialog, options);
    } else {
        // The dialog was created without a parent, so with no Navigator to take it, it has to be
        // deleted here.
        delete dialog;
    }
}

// Fallback for a refused bundle or a failed copy. It opens the applications folder as the drop
// target and shows the dialog whatever that call returns.
QCoro::Task<> UpdateHelper::showManualInstallDialog(QString mountPoint, QString appName)
{
    const QPointer<UpdateHelper> self(this);
    const QString openProgram = m_programs.open;
    const QStringList openArguments{QStringLiteral("/Applications")};
    co_await runProgram(processRunner(), openProgram, openArguments);
    if (!self) {
        co_return;
    }
    auto *dialog = new UpdateMessageDialog(QStringLiteral("Manual Installation Needed"));
    dialog->setObjectName(QStringLiteral("manualInstallNeeded"));
    dialog->addText(QStringLiteral("The automatic installation was canceled or failed."));
    dialog->addText(QStringLiteral("Please:"));
    dialog->addText(QStringLiteral("1. Find \"") + appName +
                    QStringLiteral("\" in the mounted disk"));
    dialog->addText(QStringLiteral("2. Drag it to the Applications folder (now open)"));
    dialog->addText(QStringLiteral("3. Replace the existing app if prompted"));
    dialog->addText(QStringLiteral("4. Close and reopen the app"));
    // Captures copies rather than self, so it works without the helper. It leaves the dialog open,
    // so the steps stay readable while the volume's window is used.
    dialog->addButton(QStringLiteral("Show Update File"), [openProgram, mountPoint] {
        runProgram(processRunner(), openProgram, {mountPoint});
    });
    dialog->addButton(QStringLiteral("Close App"), [self, dialog] {
        if (self) {
            self->closeDialogs(dialog);
        }
        if (auto runner = processRunner()) {
            runner->exitApplication(0);
        }
    });
    DialogOptions options;
    options.barrierDismissible = false;
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->showDialog(dialog, options);
    } else {
        delete dialog;
    }
}

// Last resort that shows the folder holding the image: for "/tmp/a/Demo.dmg" it opens "/tmp/a". If
// even that fails, a snack bar gives the full path so the user can find the file.
QCoro::Task<> UpdateHelper::openFileLocation(QString imagePath)
{
    const QPointer<UpdateHelper> self(this);
    const QString folder = QFileInfo(imagePath).absolutePath();
    const QStringList openArguments{folder};
    const ProcessResult opened =
        co_await runProgram(processRunner(), m_programs.open, openArguments);
    if (!opened.succeeded()) {
        qCDebug(lcUpdate) << "Could not open file location:" << describeFailure(opened);
        if (self) {
            self->showPlainSnackBar(QStringLiteral("Update saved to: ") + imagePath,
                                    std::chrono::milliseconds(5000));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    auto *dialog = new UpdateMessageDialog(QStringLiteral("Update Download Complete"));
    dialog->setObjectName(QStringLiteral("updateDownloadComplete"));
    dialog->addWidget(new OpenFolderIcon(QColor(Qt::blue), 48), Qt::AlignHCenter);
    dialog->addText(
        QStringLiteral("The update file has been downloaded and the folder has been opened."));
    dialog->addText(QStringLiteral("Please install it manually by double-clicking the file."));
    // The raw dialog pointer is valid here because the button belongs to the dialog and cannot be
    // clicked after it is gone; the helper has no such tie and needs the guard.
    dialog->addButton(QStringLiteral("OK"), [self, dialog] {
        if (self) {
            self->closeDialogs(dialog);
        }
    });
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->showDialog(dialog, DialogOptions{});
    } else {
        delete dialog;
    }
}
