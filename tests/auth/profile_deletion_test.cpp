/*
 * Runs deleteSignedInAccount against a local server and checks what remains on the server, on disk
 * and in memory. The fixture creates a confirmed account with its profile row, fills the stores of
 * that user and of a second one, caches the profile and sets the current user stats. Deletion is
 * then tried with a working server, with a server that has stopped and with a client that has no
 * session. The same helpers count rows and store files each time, so the outcomes can be compared
 * directly.
 */
#include "backend_test_env.h"

#include "services/account_deletion.h"
#include "services/profile_cache.h"

#include "constants/user_stats.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPassword = u"Pass-word-42"_s;
const QString kOtherUser = u"0f0e0d0c-0000-4000-8000-000000000001"_s;

// Deleting an account against the local server, with the user's twelve stores on disk next to
// the stores of another user of the same computer.
class AccountDeletion : public LocalBackendTest
{
protected:
    void SetUp() override
    {
        LocalBackendTest::SetUp();
        // A fatal failure or skip inside the base SetUp ends only that function, so its outcome
        // has to be asked here before its connection is used.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        m_email = uniqueEmail(u"leaving"_s);
        m_userId = createConfirmedAccount(*m_pg, m_email, kPassword, {{"role", "student"}});
        m_pg->exec(u"insert into public.users (user_id, email, user_name, role, student_id) "
                   "values ($1::uuid, $2, 'Ada Obi', 'student', 'S-17')"_s,
                   {m_userId, m_email});

        m_local = std::make_unique<LocalStore>(m_dir.path());
        setAppLocalStore(m_local.get());
        QCoro::waitFor(ProfileCacheService::init(m_local.get()));
        // Without this entry the success test could not tell a cleared cache from one that was
        // never filled.
        QCoro::waitFor(ProfileCacheService::cacheProfile({{u"user_id"_s, m_userId}}, m_userId));
        // The other user's stores are written and closed; the leaving user's stay open, as
        // they are while that user is signed in.
        writeStores(kOtherUser, false);
        writeStores(m_userId, true);
        for (const QString &userId : {kOtherUser, m_userId}) {
            QFile copy(setAsideCopy(userId));
            ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
            copy.write("kept bytes of an unreadable store");
        }
        setCurrentUserStats(UserStats{u"Ada Obi"_s, u"student"_s, {}, u"S-17"_s, m_email});
    }

    void TearDown() override
    {
        // The app-wide store is a plain pointer to m_local, which dies with the fixture after
        // TearDown, so it is cleared first. The cached profile and the user stats also live
        // outside the fixture and would carry over into the next test.
        ProfileCacheService::reset();
        setAppLocalStore(nullptr);
        setCurrentUserStats(UserStats{});
    }

    void writeStores(const QString &userId, bool keepOpen)
    {
        // The names come from userStoreNames, as in storesOnDisk. A store added to that list is
        // written here without a change, but the expected count of 12 in the tests has to follow.
        for (const QString &name : userStoreNames(userId)) {
            const StoreOpenResult opened = QCoro::waitFor(m_local->openUntyped(name));
            ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
            ASSERT_TRUE(QCoro::waitFor(opened.store->put(u"k"_s, StoreValue::fromText(u"v"_s))));
            ASSERT_TRUE(QCoro::waitFor(opened.store->flush()));
            if (!keepOpen) {
                m_local->close(name);
            }
        }
    }

    // A copy of an unreadable store file of userId, moved aside when it failed to open.
    QString setAsideCopy(const QString &userId) const
    {
        // The name goes on after ".hive", so storesOnDisk does not count this file and the tests
        // have to look for it separately.
        return QDir(m_dir.path())
            .filePath(u"takenexams_"_s + userId + u".hive.unreadable-20250305-090000"_s);
    }

    // Store names of userId whose data or lock file is on disk.
    QStringList storesOnDisk(const QString &userId) const
    {
        QStringList found;
        for (const QString &name : userStoreNames(userId)) {
            const QString base = QDir(m_dir.path()).filePath(name);
            // One leftover file of the pair is enough to list the store, and a store with both is
            // listed once. An empty result therefore means that data and lock files are gone for
            // each name.
            if (QFile::exists(base + u".hive"_s) || QFile::exists(base + u".lock"_s)) {
                found.append(name);
            }
        }
        return found;
    }

    std::unique_ptr<HttpBackendClient> signedInClient(const QUrl &url)
    {
        auto client = makeClient(url, m_env.anonKey);
        const AuthResult signedIn = QCoro::waitFor(client->signInWithPassword(m_email, kPassword));
        // ASSERT_TRUE needs a function returning void, so a failed sign-in is only recorded here
        // and the client is returned all the same.
        EXPECT_TRUE(signedIn.ok())
            << (signedIn.ok() ? "" : signedIn.error().toString().toStdString());
        return client;
    }

    QString rowsOf(const QString &table, const QString &column) const
    {
        // Table and column names cannot be bound as SQL parameters, so they are put into the text,
        // while the id is bound. The count comes back as text, hence comparisons with "0" and "1".
        return m_pg->scalar(u"select count(*) from %1 where %2 = $1::uuid"_s.arg(table, column),
                            {m_userId});
    }

    // Declared before m_local: members are destroyed in reverse order, so the store goes before
    // its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_local;
    QString m_email;
    QString m_userId;
};

TEST_F(AccountDeletion, RemovesAccountRowStoresCachedProfileAndSession)
{
    auto client = signedInClient(m_env.url);
    // Proves the starting state, since an empty list after the deletion would mean nothing if the
    // files had never been there.
    ASSERT_EQ(storesOnDisk(m_userId).size(), 12);

    const AccountDeletionResult result = QCoro::waitFor(deleteSignedInAccount(client.get()));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.accountDeleted);

    EXPECT_EQ(rowsOf(u"auth.users"_s, u"id"_s), u"0"_s);
    EXPECT_EQ(rowsOf(u"public.users"_s, u"user_id"_s), u"0"_s);
    EXPECT_TRUE(storesOnDisk(m_userId).isEmpty())
        << storesOnDisk(m_userId).join(u' ').toStdString();
    for (const QString &name : userStoreNames(m_userId)) {
        // SetUp left these stores open, so the deletion has to close them as well as remove their
        // files.
        EXPECT_FALSE(m_local->isOpen(name)) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(setAsideCopy(m_userId)));
    EXPECT_EQ(storesOnDisk(kOtherUser).size(), 12) << "another user's stores stay";
    EXPECT_TRUE(QFile::exists(setAsideCopy(kOtherUser)));
    EXPECT_FALSE(ProfileCacheService::getCachedProfile().has_value());
    EXPECT_FALSE(client->currentSession().has_value());
    EXPECT_EQ(currentUserStats(), UserStats{});

    const AuthResult again = QCoro::waitFor(client->signInWithPassword(m_email, kPassword));
    EXPECT_FALSE(again.ok()) << "the account is gone";
}

TEST_F(AccountDeletion, FailureOnTheServerLeavesEverythingInPlace)
{
    // A server of the test's own can be stopped after the sign-in. The client then holds a session
    // but gets no answer, while m_pg still reaches the database to count the rows.
    PrivateServer server(m_env);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    auto client = signedInClient(server.url());
    server.stop();

    const AccountDeletionResult result = QCoro::waitFor(deleteSignedInAccount(client.get()));
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(result.accountDeleted);
    EXPECT_FALSE(result.error.isEmpty());

    EXPECT_EQ(rowsOf(u"auth.users"_s, u"id"_s), u"1"_s);
    EXPECT_EQ(rowsOf(u"public.users"_s, u"user_id"_s), u"1"_s);
    EXPECT_EQ(storesOnDisk(m_userId).size(), 12);
    EXPECT_TRUE(QFile::exists(setAsideCopy(m_userId)));
    for (const QString &name : userStoreNames(m_userId)) {
        EXPECT_TRUE(m_local->isOpen(name)) << name.toStdString();
    }
    const auto cached = ProfileCacheService::getCachedProfile();
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->userId, m_userId);
    EXPECT_TRUE(client->currentSession().has_value());
    EXPECT_EQ(currentUserStats().email, m_email);
}

TEST_F(AccountDeletion, WithoutSignInNothingIsTouched)
{
    // This client never signs in, although SetUp has filled the stores, the cache and the stats.
    // Local user data alone must not be enough to start a deletion.
    auto client = makeClient(m_env.url, m_env.anonKey);
    const AccountDeletionResult result = QCoro::waitFor(deleteSignedInAccount(client.get()));
    EXPECT_EQ(result.error, u"User not authenticated."_s);
    EXPECT_EQ(storesOnDisk(m_userId).size(), 12);
    EXPECT_EQ(rowsOf(u"auth.users"_s, u"id"_s), u"1"_s);
}

} // namespace
