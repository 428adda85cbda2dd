#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class HttpCall;
class HttpTransport;
class ProcessRunner;
class QFile;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class UpdateMessageDialog;

// The system programs the installer drives. An empty entry is a program this system does not
// have: it is never started and counts as a program that could not start.
struct InstallerPrograms
{
    QString hdiutil;
    QString open;
    QString osascript;
    QString codesign;
    QString spctl;

    // The programs at their fixed places on macOS; none elsewhere, so that on other systems
    // nothing of the downloaded image is ever handed to a program.
    static InstallerPrograms system();
};

// The download and installation dialog of an update (an in-window dialog that is not closed by
// a click beside it). The download starts once the dialog is shown: the disk image is written
// chunk by chunk into a folder made for this download alone inside the temporary folder. Once
// downloaded, "Install Now" mounts the image, checks the bundle's signature, copies it into
// "/Applications/" with administrator rights and restarts from the new copy; where that cannot
// finish, the user is guided through a manual installation. The image is never deleted.
class UpdateHelper final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateHelper)

public:
    // downloadUrl: the manifest's "url_macos", checked by the caller; fileName: the image's
    // file name (a build setting).
    UpdateHelper(QString downloadUrl, QString fileName, QWidget *parent = nullptr);
    ~UpdateHelper() override;

    const QString &downloadUrl() const { return m_downloadUrl; }
    const QString &fileName() const { return m_fileName; }

    // Received bytes divided by the announced length; nothing while the length is unknown.
    std::optional<double> progress() const;
    qint64 receivedBytes() const { return m_received; }
    bool isDownloading() const { return m_downloading; }
    bool isCancelled() const { return m_cancelled; }
    // The complete image once downloaded, else empty.
    const QString &downloadedFile() const { return m_downloadedFile; }
    QString title() const;
    // The percentage text beside the bar ("25%"), or the received size without a length.
    QString progressText() const;
    QProgressBar *progressBar() const { return m_bar; }

    // Installs the image at imagePath (what "Install Now" runs).
    QCoro::Task<> installUpdate(QString imagePath);

    // The mount point in the output of "hdiutil attach": the last field (tab-separated,
    // trimmed) of the last line that contains "/Volumes/"; nothing when no line does.
    static std::optional<QString> extractVolumePath(const QByteArray &output);
    // The name of the first entry of the mounted volume whose path ends in ".app", or nothing.
    static std::optional<QString> appNameFromVolume(const QString &mountPoint);

    // For tests: the programs to drive and the pause before the restart.
    void setPrograms(InstallerPrograms programs) { m_programs = std::move(programs); }
    void setRestartDelay(std::chrono::milliseconds delay) { m_restartDelay = delay; }

Q_SIGNALS:
    // After every change of the download state.
    void stateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startDownload();
    void readChunk();
    void downloadFinished();
    void failDownload(const QString &message);
    void cancel();
    void refresh();
    void showPlainSnackBar(const QString &message, std::chrono::milliseconds duration);
    void closeDialogs(QWidget *alsoClose);

    QCoro::Task<> openDmgManually(QString imagePath);
    QCoro::Task<> showManualInstallDialog(QString mountPoint, QString appName);
    QCoro::Task<> openFileLocation(QString imagePath);

    QString m_downloadUrl;
    QString m_fileName;
    InstallerPrograms m_programs = InstallerPrograms::system();
    std::chrono::milliseconds m_restartDelay{2000};

    bool m_started = false;
    bool m_downloading = true;
    bool m_cancelled = false;
    bool m_streamStarted = false;
    bool m_installing = false;
    qint64 m_total = 0;
    qint64 m_received = 0;
    QString m_targetPath;
    QString m_downloadedFile;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<HttpTransport> m_network;
    QPointer<HttpCall> m_reply;

    UpdateMessageDialog *m_frame = nullptr;
    QStackedWidget *m_pages = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_install = nullptr;
};
