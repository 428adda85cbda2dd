#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// A semantic version: major[.minor[.patch]][-pre.release][+build]. A missing minor or patch
// counts as 0. Ordered by Semantic Versioning 2.0.0 precedence; build parts are ignored.
struct SemanticVersion
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;
    QStringList build;

    // The version text describes, or nothing with the reason in *error ("Cannot parse empty
    // string into version", "Not a properly formatted version string").
    static std::optional<SemanticVersion> parse(const QString &text, QString *error = nullptr);
};

// Negative when a comes before b, 0 when they have the same precedence, positive otherwise.
int compareVersions(const SemanticVersion &a, const SemanticVersion &b);

// The running application's version as the platform reports it, read anew at every call.
QString getAppVersion();

// The outcome of a silent check: the manifest of a newer version, nothing, or a failure.
struct SilentCheckResult
{
    std::optional<QJsonObject> manifest; // set when the manifest announces a newer version
    QString error;                       // set when the check failed

    bool failed() const { return !error.isEmpty(); }
};

// Finds out whether a newer version of the application has been published: reads the
// manifest ("version", "url_macos", "notes") at the manifest address and compares its version
// with the running one.
class UpdateChecker final
{
public:
    UpdateChecker(QString currentVersion, QString manifestUrl);

    // The manifest address of this build: the update server's "/latest.json".
    static QString defaultManifestUrl();

    // The manual check: a progress notice over the caller's window while the manifest is read,
    // then the update offer or a snack-bar message on the context's screen. Nothing is shown
    // when the context is gone by the time the answer arrives.
    QCoro::Task<> check(QWidget *context) const;

    // The manifest when it announces a newer version; nothing for a status other than 200;
    // a failure (network, JSON, version text) in the result's error.
    QCoro::Task<SilentCheckResult> checkSilent() const;

    // The update offer: "Later" closes it, "Update Now" opens the download dialog.
    static void showUpdateDialog(QWidget *context, const QString &version, const QString &notes,
                                 const QString &downloadUrl);

    // Why url cannot be offered as the download address (it must be an absolute https
    // address), or an empty text when it can.
    static QString checkDownloadUrl(const QString &url);

    const QString &currentVersion() const { return m_currentVersion; }
    const QString &manifestUrl() const { return m_manifestUrl; }

private:
    QString m_currentVersion;
    QString m_manifestUrl;
};
