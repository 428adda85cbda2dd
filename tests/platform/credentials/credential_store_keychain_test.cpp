/*
 * Runs KeychainCredentialStore against a real Secret Service without touching the user's own
 * keyring. PrivateKeyring starts a session bus and then gnome-keyring-daemon on it, both with
 * their folders moved into a temporary directory. The fixture does this once per suite and
 * publishes the bus address through the environment, which must happen before the process opens
 * its session bus. The tests then write, read and remove entries, waiting for each coroutine with
 * QCoro::waitFor. The keyring is shared by all tests, so each one uses its own service name.
 */
#include "credentials/keychain/credential_store_keychain.h"

#include "test_support.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A private D-Bus session with an unlocked gnome-keyring in a temporary folder, so that the
// test never touches the keyring of whoever runs it.
class PrivateKeyring
{
public:
    // Empty when running; otherwise why the keyring could not be started.
    QString start()
    {
        const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString keyringDaemon =
            QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (dbusDaemon.isEmpty() || keyringDaemon.isEmpty()) {
            return QStringLiteral("dbus-daemon or gnome-keyring-daemon is not installed");
        }
        if (!m_home.isValid()) {
            return QStringLiteral("no temporary folder");
        }
        const QString runtime = m_home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        // A runtime directory is meant to be accessible to its owner alone.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        // Keeps the daemons from reaching the X display of whoever runs the test.
        env.remove(QStringLiteral("DISPLAY"));

        m_bus.setProcessEnvironment(env);
        // With --nofork the bus stays our direct child, so the destructor can kill it.
        // --print-address=1 writes the address to standard output, and the wait for readable data
        // below relies on that.
        m_bus.start(dbusDaemon,
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            return QStringLiteral("the session bus did not start");
        }
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        // The address exists only once the bus is up, so the environment is extended between the
        // two starts. Without it the keyring daemon would join another bus.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);

        m_keyring.setProcessEnvironment(env);
        m_keyring.start(keyringDaemon, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                        QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000)) {
            return QStringLiteral("gnome-keyring-daemon did not start");
        }
        m_keyring.write("test-keyring-password");
        // With --unlock the daemon reads the password from standard input up to its end, so the
        // channel has to be closed.
        m_keyring.closeWriteChannel();

        // A separately named connection leaves Qt's shared session bus connection unopened; that
        // one must first be created after the address is in the environment.
        QDBusConnection bus =
            QDBusConnection::connectToBus(m_address, QStringLiteral("keyring-test-probe"));
        const QDeadlineTimer deadline(10000);
        // A started process does not yet offer its service, so the name is polled every 50 ms for
        // up to 10 s. The loop also gives up as soon as the daemon has exited, rather than waiting
        // out the deadline.
        while (!bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) {
            if (deadline.hasExpired() || m_keyring.state() != QProcess::Running) {
                return QStringLiteral("gnome-keyring-daemon did not provide the Secret Service");
            }
            QTest::qWait(50);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("keyring-test-probe"));
        return {};
    }

    QString address() const { return m_address; }

    ~PrivateKeyring()
    {
        // The keyring goes first because it is a client of the bus. This also cleans up after a
        // start() that failed halfway, as processes that never ran are passed over.
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

private:
    // Declared first and so destroyed last: the folder is removed only after both processes are
    // gone.
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

class KeychainCredentialStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_keyring = new PrivateKeyring;
        s_skipReason = s_keyring->start();
        // On failure the variable keeps its value, and SetUp reports the reason before any test
        // body reaches the store.
        if (s_skipReason.isEmpty()) {
            // Before anything in this process connects to a session bus.
            qputenv("DBUS_SESSION_BUS_ADDRESS", s_keyring->address().toUtf8());
        }
    }

    static void TearDownTestSuite()
    {
        delete s_keyring;
        s_keyring = nullptr;
    }

    void SetUp() override
    {
        if (!s_skipReason.isEmpty()) {
            TUNDRO_SKIP_OR_FAIL("no private keyring: " + s_skipReason.toStdString());
        }
    }

    KeychainCredentialStore m_store{std::chrono::milliseconds(15000)};

    static inline PrivateKeyring *s_keyring = nullptr;
    static inline QString s_skipReason;
};

TEST_F(KeychainCredentialStoreTest, KeepsBinaryDataPerServiceAndAccount)
{
    QByteArray key(32, '\0');
    for (int i = 0; i < key.size(); ++i) {
        key[i] = char(255 - i * 7); // every byte value class, zero bytes included
    }
    // The formula runs from 255 down to 255 - 31 * 7 = 38 without touching zero, so byte 5, which
    // was 220, is cleared by hand. A store that treated the data as a C string would cut the key
    // there.
    key[5] = '\0';
    const QString service = QStringLiteral("tundro-test");
    // write and remove return an error text, and an empty one means success.
    EXPECT_EQ(QCoro::waitFor(m_store.write(service, QStringLiteral("store_key"), key)), QString());
    EXPECT_EQ(QCoro::waitFor(m_store.write(service, QStringLiteral("other"), "second")), QString());

    const auto read = QCoro::waitFor(m_store.read(service, QStringLiteral("store_key")));
    ASSERT_EQ(read.status, CredentialStore::Status::Ok) << read.error.toStdString();
    EXPECT_EQ(read.data, key);
    EXPECT_EQ(QCoro::waitFor(m_store.read(service, QStringLiteral("other"))).data, "second");

    // Writing to an existing service and account replaces the data.
    EXPECT_EQ(QCoro::waitFor(m_store.write(service, QStringLiteral("other"), "replaced")),
              QString());
    EXPECT_EQ(QCoro::waitFor(m_store.read(service, QStringLiteral("other"))).data, "replaced");
}

TEST_F(KeychainCredentialStoreTest, MissingEntriesAreNotFoundAndRemovingThemSucceeds)
{
    const QString service = QStringLiteral("tundro-test-missing");
    EXPECT_EQ(QCoro::waitFor(m_store.read(service, QStringLiteral("nobody"))).status,
              CredentialStore::Status::NotFound);
    // Removing is idempotent: an entry that was never there counts as removed, whereas read
    // reports it as NotFound.
    EXPECT_EQ(QCoro::waitFor(m_store.remove(service, QStringLiteral("nobody"))), QString());

    ASSERT_EQ(QCoro::waitFor(m_store.write(service, QStringLiteral("someone"), "x")), QString());
    EXPECT_EQ(QCoro::waitFor(m_store.remove(service, QStringLiteral("someone"))), QString());
    EXPECT_EQ(QCoro::waitFor(m_store.read(service, QStringLiteral("someone"))).status,
              CredentialStore::Status::NotFound);
}

TEST_F(KeychainCredentialStoreTest, AReadIsNotHeldUpByTheCallersBusyThread)
{
    // A caller's thread that spends every turn of its event loop busy, as one that paints and
    // builds pages does: the store's steps do not wait for its turns, only its answer does.
    const QString service = QStringLiteral("tundro-test-busy");
    ASSERT_EQ(QCoro::waitFor(m_store.write(service, QStringLiteral("store_key"), "\x01key")),
              QString());
    int busyTurns = 0;
    QTimer busy;
    // A zero interval fires on every turn of the event loop, so each turn costs the caller 150 ms.
    busy.setInterval(0);
    QObject::connect(&busy, &QTimer::timeout, &busy, [&busyTurns] {
        ++busyTurns;
        QThread::msleep(150);
    });
    busy.start();
    const auto read = QCoro::waitFor(m_store.read(service, QStringLiteral("store_key")));
    busy.stop();
    ASSERT_EQ(read.status, CredentialStore::Status::Ok) << read.error.toStdString();
    EXPECT_EQ(read.data, "\x01key");
    // The count of turns measures how often the read had to come back to this thread. Four turns
    // allow about 600 ms, against about 1800 ms for twelve.
    EXPECT_LE(busyTurns, 4); // twelve when the steps wait for its turns
}

} // namespace
