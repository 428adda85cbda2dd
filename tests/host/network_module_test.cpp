// The network module: libApp.so and the Tundro executable need no network library, so that
// starting the application loads none; the module that brings it lies beside libApp.so. When
// the module cannot be loaded, every request fails with a text that names it.

#include "backend/http_backend_client.h"
#include "net/http_transport.h"

#include <QCoro/QCoroTask>

#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The libraries that file names in its dynamic section (readelf's NEEDED entries).
QStringList neededLibraries(const QString &file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral("-W"), file});
    EXPECT_TRUE(readelf.waitForFinished(60000))
        << "readelf did not finish on " << file.toStdString();
    EXPECT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    QStringList needed;
    const QList<QByteArray> lines = readelf.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype open = line.indexOf("Shared library: [");
        if (line.contains("(NEEDED)") && open >= 0) {
            const qsizetype start = open + qsizetype(sizeof("Shared library: [")) - 1;
            needed.append(QString::fromLatin1(line.mid(start, line.indexOf(']', start) - start)));
        }
    }
    return needed;
}

TEST(NetworkModuleLinks, OnlyTheModuleNeedsTheNetworkLibraries)
{
    struct Row
    {
        const char *file;
        const char *library;
        bool needed;
    };
    const Row rows[] = {
        {APP_SHARED_LIBRARY, "libcurl.so.4", false},
        {APP_SHARED_LIBRARY, "libQt6Network.so.6", false},
        {APP_SHARED_LIBRARY, "libQCoro6Network.so.0", false},
        {TUNDRO_EXECUTABLE, "libcurl.so.4", false},
        {TUNDRO_EXECUTABLE, "libQt6Network.so.6", false},
        {TUNDRO_EXECUTABLE, "libQCoro6Network.so.0", false},
        // The module brings libcurl, and nothing of Qt's network code.
        {NETWORK_MODULE, "libcurl.so.4", true},
        {NETWORK_MODULE, "libQt6Network.so.6", false},
        // The reading finds what is there.
        {APP_SHARED_LIBRARY, "libQt6Widgets.so.6", true},
    };
    for (const Row &row : rows) {
        const QStringList needed = neededLibraries(QString::fromUtf8(row.file));
        EXPECT_EQ(needed.contains(QString::fromLatin1(row.library)), row.needed)
            << row.file << " and " << row.library
            << "; needed: " << needed.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(NetworkModuleLinks, TheModuleLiesBesideApp)
{
    const QFileInfo module(QStringLiteral(NETWORK_MODULE));
    EXPECT_EQ(module.fileName(), QString::fromLatin1(networkModuleFileName));
    EXPECT_EQ(module.absolutePath(), QFileInfo(QStringLiteral(APP_SHARED_LIBRARY)).absolutePath());
}

// This executable has no transport linked in: it stands for App when its module is missing.
class MissingNetworkModule : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(s_folder.isValid());
        s_problem = loadNetworkModule(s_folder.path());
    }

    static QTemporaryDir s_folder;
    static QString s_problem;
};

QTemporaryDir MissingNetworkModule::s_folder;
QString MissingNetworkModule::s_problem;

TEST_F(MissingNetworkModule, TheLoaderSaysWhichModuleIsMissing)
{
    EXPECT_TRUE(s_problem.contains(QString::fromLatin1(networkModuleFileName)))
        << s_problem.toStdString();
    EXPECT_TRUE(s_problem.contains(QStringLiteral("could not be loaded")))
        << s_problem.toStdString();
    // A folder that is not an absolute path is not looked in.
    const QString relative = loadNetworkModule(QStringLiteral("lib"));
    EXPECT_TRUE(relative.contains(QStringLiteral("was not looked for"))) << relative.toStdString();
}

TEST_F(MissingNetworkModule, ARequestEndsWithTheReason)
{
    const std::unique_ptr<HttpTransport> transport = createHttpTransport();
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/file"));
    std::unique_ptr<HttpCall> call = transport->start(request);
    QSignalSpy ended(call.get(), &HttpCall::finished);
    QSignalSpy chunks(call.get(), &HttpCall::readyRead);
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(chunks.count(), 0);
    EXPECT_TRUE(call->isFinished());
    EXPECT_FALSE(call->status().has_value());
    EXPECT_FALSE(call->contentLength().has_value());
    EXPECT_FALSE(call->timedOut());
    EXPECT_TRUE(call->error().contains(QString::fromLatin1(networkModuleFileName)))
        << call->error().toStdString();
    call->abort(); // after the end: nothing more happens
    EXPECT_EQ(ended.count(), 1);

    const HttpResponse response = QCoro::waitFor(transport->fetch(request));
    EXPECT_FALSE(response.status.has_value());
    EXPECT_EQ(response.error, call->error());
}

TEST_F(MissingNetworkModule, TheBackendClientReportsANetworkError)
{
    BackendClientOptions options;
    options.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
    HttpBackendClient client(options);
    const AuthResult signIn =
        QCoro::waitFor(client.signInWithPassword(QStringLiteral("a@b.test"), QStringLiteral("pw")));
    ASSERT_FALSE(signIn.ok());
    EXPECT_TRUE(signIn.error().isSocket()) << signIn.error().toString().toStdString();
    EXPECT_TRUE(signIn.error().message.contains(QString::fromLatin1(networkModuleFileName)))
        << signIn.error().toString().toStdString();
}

} // namespace
