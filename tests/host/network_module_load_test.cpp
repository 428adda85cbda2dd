// App started as the Tundro executable starts it (libApp.so) loads no network or keychain code
// before its sign-in screen has painted, and then the network module beside libApp.so on its
// first request (against the local backend) and the keychain module beside it on the credential
// store's first use.

#include "backend_test_env.h"

#include "core/service_registry.h"
#include "credentials/keychain_module.h"
#include "host.h"
#include "main_window.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The files mapped into this process whose name begins with name (a library's file name goes
// on with its full version).
QStringList mappedFiles(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
    QStringList files;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0) {
            continue;
        }
        const QString file = QString::fromLocal8Bit(line.mid(slash));
        if (QFileInfo(file).fileName().startsWith(name) && !files.contains(file)) {
            files.append(file);
        }
    }
    return files;
}

// The files of a library are named by its soname cut after ".so": the keychain library's file
// goes on with a version other than its soname's.
QString libraryFiles(const char *soname)
{
    const QString name = QString::fromLatin1(soname);
    return name.left(name.indexOf(QStringLiteral(".so")) + 3);
}

// The network and keychain code mapped when the sign-in screen paints for the first time.
class AtFirstPaint final : public QObject
{
public:
    AtFirstPaint() { QCoreApplication::instance()->installEventFilter(this); }

    std::optional<QStringList> module;
    std::optional<QStringList> network;
    std::optional<QStringList> keychainModule;
    std::optional<QStringList> keychain;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!module && event->type() == QEvent::Paint &&
            QByteArray(watched->metaObject()->className()) == "Login") {
            module = mappedFiles(QString::fromLatin1(networkModuleFileName));
            network = mappedFiles(QStringLiteral("libcurl.so"));
            keychainModule = mappedFiles(QString::fromLatin1(keychainModuleFileName));
            keychain = mappedFiles(libraryFiles(QTKEYCHAIN_SONAME));
        }
        return false;
    }
};

class NetworkModuleLoad : public LocalBackendTest
{
protected:
    void TearDown() override
    {
        stopHost();
        m_start.window.reset();
        ServiceRegistry::instance().remove(QString::fromLatin1(BackendClient::serviceName));
    }

    HostStart m_start;
};

TEST_F(NetworkModuleLoad, TheFirstRequestLoadsTheModuleBesideApp)
{
    const QString email = uniqueEmail(QStringLiteral("module"));
    const QString password = QStringLiteral("module-pass-1");
    createConfirmedAccount(*m_pg, email, password);
    // The client App keeps (a client registered before start-up), on the test backend.
    std::shared_ptr<HttpBackendClient> client = makeClient(m_env.url, m_env.anonKey);
    ServiceRegistry::instance().set<BackendClient>(QString::fromLatin1(BackendClient::serviceName),
                                                   client);

    const AtFirstPaint painted;
    m_start = startHost();
    ASSERT_EQ(m_start.appResult, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.module.has_value(); }, 10000));
    EXPECT_EQ(*painted.module, QStringList());
    EXPECT_EQ(*painted.network, QStringList());
    EXPECT_EQ(*painted.keychainModule, QStringList());
    EXPECT_EQ(*painted.keychain, QStringList());

    const AuthResult signIn = QCoro::waitFor(client->signInWithPassword(email, password));
    ASSERT_TRUE(signIn.ok()) << signIn.error().toString().toStdString();
    const QString besideApp = QFileInfo(QStringLiteral(APP_SHARED_LIBRARY))
                                  .absoluteDir()
                                  .filePath(QString::fromLatin1(networkModuleFileName));
    EXPECT_EQ(mappedFiles(QString::fromLatin1(networkModuleFileName)),
              QStringList{QFileInfo(besideApp).canonicalFilePath()});
    EXPECT_EQ(mappedFiles(QStringLiteral("libcurl.so")).size(), 1);
    EXPECT_EQ(mappedFiles(QStringLiteral("libQt6Network.so")), QStringList());

    // The credential store that the host registered, asked for an entry: no session bus
    // answers here, so the keyring is unavailable, for a reason of its own, not the module's.
    const std::shared_ptr<CredentialStore> credentials =
        ServiceRegistry::instance().get<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName));
    ASSERT_TRUE(credentials);
    const CredentialStore::ReadResult read = QCoro::waitFor(
        credentials->read(QStringLiteral("tundro-module-test"), QStringLiteral("none")));
    EXPECT_NE(read.status, CredentialStore::Status::Ok);
    EXPECT_FALSE(read.error.contains(QString::fromLatin1(keychainModuleFileName)))
        << read.error.toStdString();
    const QString keychainBesideApp = QFileInfo(QStringLiteral(APP_SHARED_LIBRARY))
                                          .absoluteDir()
                                          .filePath(QString::fromLatin1(keychainModuleFileName));
    EXPECT_EQ(mappedFiles(QString::fromLatin1(keychainModuleFileName)),
              QStringList{QFileInfo(keychainBesideApp).canonicalFilePath()});
    EXPECT_EQ(mappedFiles(libraryFiles(QTKEYCHAIN_SONAME)).size(), 1);
}

} // namespace
