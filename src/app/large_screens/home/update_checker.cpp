#include "large_screens/home/update_checker.h"

#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "large_screens/home/update_dialogs.h"
#include "large_screens/home/update_helper.h"

#include "core/service_registry.h"
#include "core/timed_latch.h"
#include "net/http_transport.h"
#include "process/app_info.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include "build_settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString notFormatted = QStringLiteral("Not a properly formatted version string");

bool isNumericIdentifier(const QString &identifier)
{
    if (identifier.isEmpty()) {
        return false;
    }
    for (const QChar c : identifier) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// Compares two digit strings as numbers of any length.
int compareNumericTexts(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0') {
        a = a.mid(1);
    }
    while (b.size() > 1 && b.front() == u'0') {
        b = b.mid(1);
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

int comparePreRelease(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty()) {
        // A version without a pre-release part comes after the same one with it.
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
    }
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const bool aNumber = isNumericIdentifier(a[i]);
        const bool bNumber = isNumericIdentifier(b[i]);
        int order = 0;
        if (aNumber && bNumber) {
            order = compareNumericTexts(a[i], b[i]);
        } else if (aNumber != bNumber) {
            order = aNumber ? -1 : 1;
        } else {
            order = a[i].compare(b[i]);
        }
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

// The answer to a GET of the manifest: a status with its body, or a failure without status.
struct ManifestAnswer
{
    std::optional<int> status;
    QByteArray body;
    QString error;
};

// The most a manifest may hold: a version, an address and release notes.
constexpr qint64 maxManifestBytes = 1024 * 1024;

// notice: when given, its closing ends the request (the user stopped waiting).
QCoro::Task<ManifestAnswer> fetchManifest(QString url, QPointer<QWidget> notice = {})
{
    const std::unique_ptr<HttpTransport> network = createHttpTransport();
    HttpRequest request;
    request.url = QUrl(url);
    request.redirects = HttpRedirects::NoLessSafe;
    // The transport's own time limits hold: the manual check's notice waits at most that long.
    request.maxBodySize = maxManifestBytes;
    const std::unique_ptr<HttpCall> call = network->start(std::move(request));
    if (notice) {
        QObject::connect(notice, &QObject::destroyed, call.get(), &HttpCall::abort);
    }
    if (!call->isFinished()) {
        TimedLatch latch;
        QObject::connect(call.get(), &HttpCall::finished, &latch, &TimedLatch::open);
        QCoro::Task<bool> waiting = latch.wait();
        co_await waiting;
    }
    ManifestAnswer answer;
    if (!call->status()) {
        answer.error = call->error();
        co_return answer;
    }
    answer.status = *call->status();
    answer.body = call->readAll();
    co_return answer;
}

// A manifest body read and compared with the running version.
struct ManifestReading
{
    QJsonObject manifest;
    QString version;
    bool newer = false;
    QString error;
};

ManifestReading readManifest(const QByteArray &body, const QString &currentVersion)
{
    ManifestReading reading;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reading.error = QStringLiteral("The update manifest is not valid JSON (") +
                        parseError.errorString() + QStringLiteral(")");
        return reading;
    }
    if (!document.isObject()) {
        reading.error = QStringLiteral("The update manifest is not a JSON object");
        return reading;
    }
    reading.manifest = document.object();
    const QJsonValue version = reading.manifest.value(QStringLiteral("version"));
    if (!version.isString()) {
        reading.error = QStringLiteral("The update manifest has no version text");
        return reading;
    }
    reading.version = version.toString();
    const auto published = SemanticVersion::parse(reading.version, &reading.error);
    if (!published) {
        return reading;
    }
    const auto running = SemanticVersion::parse(currentVersion, &reading.error);
    if (!running) {
        return reading;
    }
    reading.newer = compareVersions(*published, *running) > 0;
    return reading;
}

void showPlainSnackBar(QWidget *context, const QString &message)
{
    if (SnackBarHost *host = SnackBarHost::of(context)) {
        SnackBar bar;
        bar.message = message;
        host->showSnackBar(std::move(bar));
    }
}

// The notice over the window while the manifest is read.
QWidget *makeProgressNotice()
{
    auto *notice = new QWidget;
    notice->setObjectName(QStringLiteral("updateProgressNotice"));
    notice->setAttribute(Qt::WA_TranslucentBackground, true);
    auto *layout = new QVBoxLayout(notice);
    layout->setSpacing(16);
    layout->addWidget(new BusyCircle(Colors::white, 40, notice), 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Checking for updates..."), notice);
    text->setTextFormat(Qt::PlainText);
    setTone(text, Tone::OnFill);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    return notice;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text, QString *error)
{
    const auto fail = [error](const QString &reason) -> std::optional<SemanticVersion> {
        if (error != nullptr) {
            *error = reason;
        }
        return std::nullopt;
    };
    if (text.isEmpty()) {
        return fail(QStringLiteral("Cannot parse empty string into version"));
    }
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([0-9.]+)(-([0-9A-Za-z\-.]+))?(\+([0-9A-Za-z\-.]+))?$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return fail(notFormatted);
    }
    const QStringList numbers = match.captured(1).split(u'.');
    if (numbers.size() > 3) {
        return fail(notFormatted);
    }
    SemanticVersion version;
    quint64 *fields[] = {&version.major, &version.minor, &version.patch};
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        *fields[i] = numbers[i].toULongLong(&ok);
        if (!ok) {
            return fail(notFormatted);
        }
    }
    if (match.hasCaptured(3)) {
        version.preRelease = match.captured(3).split(u'.');
    }
    if (match.hasCaptured(5)) {
        version.build = match.captured(5).split(u'.');
    }
    return version;
}

int compareVersions(const SemanticVersion &a, const SemanticVersion &b)
{
    const quint64 left[] = {a.major, a.minor, a.patch};
    const quint64 right[] = {b.major, b.minor, b.patch};
    for (int i = 0; i < 3; ++i) {
        if (left[i] != right[i]) {
            return left[i] < right[i] ? -1 : 1;
        }
    }
    return comparePreRelease(a.preRelease, b.preRelease);
}

QString getAppVersion()
{
    if (auto info =
            ServiceRegistry::instance().get<AppInfo>(QString::fromLatin1(AppInfo::serviceName))) {
        return info->version();
    }
    return QString::fromLatin1(BuildSettings::appVersion);
}

UpdateChecker::UpdateChecker(QString currentVersion, QString manifestUrl)
    : m_currentVersion(std::move(currentVersion))
    , m_manifestUrl(std::move(manifestUrl))
{}

QString UpdateChecker::defaultManifestUrl()
{
    QString base = QString::fromLatin1(BuildSettings::updateBaseUrl);
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base + QStringLiteral("/latest.json");
}

QString UpdateChecker::checkDownloadUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty()) {
        return QStringLiteral("The update's download address is not an https address");
    }
    return {};
}

QCoro::Task<SilentCheckResult> UpdateChecker::checkSilent() const
{
    const QString currentVersion = m_currentVersion;
    const ManifestAnswer answer = co_await fetchManifest(m_manifestUrl);
    SilentCheckResult result;
    if (!answer.status) {
        result.error = answer.error;
        co_return result;
    }
    if (*answer.status != 200) {
        co_return result;
    }
    ManifestReading reading = readManifest(answer.body, currentVersion);
    if (!reading.error.isEmpty()) {
        result.error = reading.error;
    } else if (reading.newer) {
        result.manifest = std::move(reading.manifest);
    }
    co_return result;
}

QCoro::Task<> UpdateChecker::check(QWidget *context) const
{
    const QPointer<QWidget> screen(context);
    const QString currentVersion = m_currentVersion;
    const QString manifestUrl = m_manifestUrl;

    QPointer<Navigator> navigator = Navigator::of(context);
    QPointer<QWidget> notice;
    if (navigator) {
        notice = makeProgressNotice();
        // A server that accepts the request and never answers holds the notice until the
        // request's limits run out: Escape or a click beside it ends the check sooner.
        DialogOptions options;
        options.barrierColor = Colors::dialogBarrier;
        navigator->showDialog(notice, options);
    }
    // The notice never outlives the check, whatever became of the screen that started it.
    const auto closeNotice = [&navigator, &notice] {
        if (navigator && notice) {
            navigator->removeRoute(notice);
        }
        notice = nullptr;
    };

    const ManifestAnswer answer = co_await fetchManifest(manifestUrl, notice);
    const bool dismissed = navigator && !Navigator::isOpen(notice);
    closeNotice();
    if (!screen || dismissed) {
        co_return;
    }
    if (!answer.status) {
        showPlainSnackBar(screen, QStringLiteral("Update check failed: ") + answer.error);
        co_return;
    }
    if (*answer.status != 200) {
        showPlainSnackBar(screen, QStringLiteral("Update server error: ") +
                                      QString::number(*answer.status));
        co_return;
    }
    const ManifestReading reading = readManifest(answer.body, currentVersion);
    if (!reading.error.isEmpty()) {
        showPlainSnackBar(screen, QStringLiteral("Update check failed: ") + reading.error);
        co_return;
    }
    if (!reading.newer) {
        SnackBarHelper::showSnackBar(screen,
                                     QStringLiteral("You're already on the latest version."));
        co_return;
    }
    const QJsonValue notes = reading.manifest.value(QStringLiteral("notes"));
    const QJsonValue url = reading.manifest.value(QStringLiteral("url_macos"));
    QString error;
    if (!notes.isString()) {
        error = QStringLiteral("The update manifest has no release notes text");
    } else if (!url.isString()) {
        error = QStringLiteral("The update manifest has no download address");
    } else {
        error = checkDownloadUrl(url.toString());
    }
    if (!error.isEmpty()) {
        showPlainSnackBar(screen, QStringLiteral("Update check failed: ") + error);
        co_return;
    }
    showUpdateDialog(screen, reading.version, notes.toString(), url.toString());
}

void UpdateChecker::showUpdateDialog(QWidget *context, const QString &version, const QString &notes,
                                     const QString &downloadUrl)
{
    Navigator *navigator = Navigator::of(context);
    if (navigator == nullptr) {
        qCWarning(lcUpdate) << "No navigator to show the update offer on";
        return;
    }
    auto *offer = new UpdateMessageDialog(QStringLiteral("Update Available!"));
    offer->setObjectName(QStringLiteral("updateOffer"));
    offer->addText(QStringLiteral("Version ") + version + QStringLiteral(" is available."));
    offer->addSpacing(10);
    offer->addText(QStringLiteral("What's new:"), Qt::AlignLeft, true);

    // Release notes can be long: they scroll inside the dialog.
    auto *notesLabel = new QLabel(notes);
    notesLabel->setTextFormat(Qt::PlainText);
    notesLabel->setWordWrap(true);
    notesLabel->setProperty("dialogLine", true);
    notesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea;
    scroll->setWidget(notesLabel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(240);
    offer->addWidget(scroll);

    const QPointer<Navigator> nav(navigator);
    offer->addButton(QStringLiteral("Later"), [offer, nav] {
        if (nav) {
            nav->removeRoute(offer);
        }
    });
    offer->addButton(QStringLiteral("Update Now"), [offer, nav, downloadUrl] {
        if (!nav) {
            return;
        }
        nav->removeRoute(offer);
        DialogOptions options;
        options.barrierDismissible = false;
        nav->showDialog(
            new UpdateHelper(downloadUrl, QString::fromLatin1(BuildSettings::updateImageName)),
            options);
    });
    DialogOptions options;
    options.barrierDismissible = false;
    navigator->showDialog(offer, options);
}
