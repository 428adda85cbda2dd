/*
 * Exercises signing in: the user's row becomes the current profile, and a set of stores named
 * after the user is opened, some of them encrypted under a key held in the credential store. The
 * tests check the two outcomes separately, because the stores can open while the profile is
 * refused or left alone. Later tests follow the key over several runs, with startRun marking the
 * start of a new one: it is shared by users, taken over from a key file, or lost. The fixture's
 * credential store and directory carry state from one run to the next, so what is written before
 * startRun decides what the next sign-in finds.
 */
#include "store_fixture.h"

#include "constants/secure_cipher.h"
#include "db_services/db_services.h"
#include "db_services/store_notices.h"

namespace {

// A complete row; tests remove or replace single columns to see how the profile reacts.
QVariantMap teacherRow()
{
    return {{QStringLiteral("user_id"), QStringLiteral("u-1")},
            {QStringLiteral("user_name"), QStringLiteral("Grace Eze")},
            {QStringLiteral("role"), QStringLiteral("teacher")},
            {QStringLiteral("student_id"), QStringLiteral("T-4")},
            {QStringLiteral("email"), QStringLiteral("grace@school.test")},
            {QStringLiteral("exams_uploaded"), 2}};
}

// Open stores are looked up by name, the base name and the user id joined by an underscore, so the
// stores of one user never count for another.
bool allStoresOpenFor(LocalStore &local, const QString &userId)
{
    for (const UserStore store : allUserStores) {
        if (!local.isOpen(storeBaseName(store) + u'_' + userId)) {
            return false;
        }
    }
    return true;
}

using SetProfile = UserStoresTest;

TEST_F(SetProfile, RowBecomesTheProfileAndAllStoresOpen)
{
    const OpenBoxesResult result = signIn(QStringLiteral("u-1"), teacherRow());
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.setAsideFiles.isEmpty());

    const UserStats &stats = currentUserStats();
    EXPECT_EQ(stats.userName, QStringLiteral("Grace Eze"));
    EXPECT_EQ(stats.role, QStringLiteral("teacher"));
    // The permissions follow from the role: a teacher may create but not take, and a student the
    // reverse, as the next test shows.
    EXPECT_TRUE(stats.allowed.canCreate);
    EXPECT_FALSE(stats.allowed.canTake);
    EXPECT_EQ(stats.studentId, QStringLiteral("T-4"));
    EXPECT_EQ(stats.email, QStringLiteral("grace@school.test"));

    EXPECT_TRUE(allStoresOpenFor(*m_local, QStringLiteral("u-1")));
    for (const UserStore store : allUserStores) {
        EXPECT_EQ(currentStoreName(store), storeBaseName(store) + QStringLiteral("_u-1"));
    }
    // Downloaded exams and both kinds of pending submissions are encrypted, while the user's own
    // exams are stored plainly. The lost-key test below relies on this split.
    EXPECT_TRUE(DbDownloadedExamsService().store()->isEncrypted());
    EXPECT_TRUE(lookupUserStore<TakenExam>(UserStore::PendingObjSubmissions)->isEncrypted());
    EXPECT_TRUE(lookupUserStore<TakenExam>(UserStore::PendingFullSubmissions)->isEncrypted());
    EXPECT_FALSE(DbExamService().store()->isEncrypted());
}

TEST_F(SetProfile, RowWithoutRoleGivesAStudent)
{
    QVariantMap row = teacherRow();
    // With the column missing, the role falls back to student, and the permissions follow that
    // fallback.
    row.remove(QStringLiteral("role"));
    ASSERT_TRUE(signIn(QStringLiteral("u-1"), row).ok());
    EXPECT_EQ(currentUserStats().role, QStringLiteral("student"));
    EXPECT_FALSE(currentUserStats().allowed.canCreate);
    EXPECT_TRUE(currentUserStats().allowed.canTake);
}

TEST_F(SetProfile, WithoutRowKeepsTheProfileButOpensTheStores)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1"), teacherRow()).ok());
    // A copy, not a reference: the profile is compared after another sign-in that could have
    // changed it.
    const UserStats before = currentUserStats();

    // No row is passed, so the profile still describes u-1 although the stores opened are those of
    // u-2.
    const OpenBoxesResult result = signIn(QStringLiteral("u-2"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_EQ(currentUserStats(), before);
    EXPECT_TRUE(allStoresOpenFor(*m_local, QStringLiteral("u-2")));
}

TEST_F(SetProfile, ColumnOfAnotherKindFailsAndKeepsTheProfile)
{
    QVariantMap row = teacherRow();
    // A number where text is expected. The sign-in reports failure and the profile keeps its
    // default value, with no column of the row taken over.
    row.insert(QStringLiteral("user_name"), 7);
    const OpenBoxesResult result = signIn(QStringLiteral("u-1"), row);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(currentUserStats(), UserStats{});
    // The stores were opened all the same.
    EXPECT_TRUE(allStoresOpenFor(*m_local, QStringLiteral("u-1")));
}

// The user id becomes part of file names, so it is checked before anything is created. Two of the
// ids contain path separators, one contains the underscore that divides base name from user id,
// and one is null.
TEST_F(SetProfile, IdentifierThatCannotNameFilesIsRefused)
{
    for (const QString &bad :
         {QStringLiteral("../../etc"), QStringLiteral("u/1"), QStringLiteral("u_1"), QString()}) {
        const OpenBoxesResult result = signIn(bad, teacherRow());
        EXPECT_FALSE(result.ok()) << bad.toStdString();
        EXPECT_EQ(currentUserStats(), UserStats{});
    }
    // Hidden entries are listed too, so that a key file with a leading dot would also be noticed.
    EXPECT_TRUE(
        QDir(m_dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // A refused id must not leave a new key behind either.
    EXPECT_EQ(m_credentials->size(), 0);
}

TEST_F(SetProfile, UnreadableCredentialStoreOpensNoStore)
{
    // Without the credential store there is no way to tell a missing key from one that cannot be
    // read just now. The sign-in fails as a whole, and even the plain stores stay closed.
    m_credentials->setUnavailable(true);
    const OpenBoxesResult result = signIn(QStringLiteral("u-1"), teacherRow());
    EXPECT_FALSE(result.ok());
    for (const UserStore store : allUserStores) {
        EXPECT_FALSE(m_local->isOpen(storeBaseName(store) + QStringLiteral("_u-1")));
    }
}

TEST_F(SetProfile, TwoUsersHaveSeparateStoresSharingOneKey)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    // One record goes into a plain store and one into an encrypted store, so the separation of
    // users is checked for both kinds.
    EXPECT_TRUE(QCoro::waitFor(DbExamService().add(QStringLiteral("Algebra"),
                                                   sampleExam(QStringLiteral("Algebra"))))
                    .ok());
    EXPECT_TRUE(QCoro::waitFor(DbDownloadedExamsService().add(
                                   QStringLiteral("srv-1"), sampleExam(QStringLiteral("Physics"))))
                    .ok());
    // Built while u-1 is signed in; it must outlast the next sign-in for the check further down.
    DbExamService firstUsersExams;

    ASSERT_TRUE(signIn(QStringLiteral("u-2")).ok());
    EXPECT_EQ(currentStoreName(UserStore::Exams), QStringLiteral("exams_u-2"));
    // Each temporary service is built after the second sign-in and so looks in the stores of u-2,
    // where nothing has been added yet.
    EXPECT_FALSE(DbExamService().confirm(QStringLiteral("Algebra")));
    EXPECT_FALSE(DbDownloadedExamsService().confirm(QStringLiteral("srv-1")));
    // A service built before the second sign-in keeps the first user's store.
    EXPECT_TRUE(firstUsersExams.confirm(QStringLiteral("Algebra")));
    // Gives u-2 an encrypted record as well, so that the next run has something to decrypt for
    // both users.
    EXPECT_TRUE(
        QCoro::waitFor(DbDownloadedExamsService().add(QStringLiteral("srv-2"),
                                                      sampleExam(QStringLiteral("Chemistry"))))
            .ok());

    // Two users have signed in, yet only one entry exists: the key belongs to the installation,
    // not to the user.
    EXPECT_EQ(m_credentials->size(), 1);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("exams_u-1.hive"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("exams_u-2.hive"))));

    // Next run: both users' encrypted stores open with the one key.
    startRun();
    OpenBoxesResult again = signIn(QStringLiteral("u-1"));
    ASSERT_TRUE(again.ok());
    // An encrypted file that did not fit the key would be listed here, so an empty list shows that
    // the key stored in the first run still opens it.
    EXPECT_TRUE(again.setAsideFiles.isEmpty());
    EXPECT_EQ(DbDownloadedExamsService().get(QStringLiteral("srv-1"))->name,
              QStringLiteral("Physics"));
    again = signIn(QStringLiteral("u-2"));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.setAsideFiles.isEmpty());
    EXPECT_EQ(DbDownloadedExamsService().get(QStringLiteral("srv-2"))->name,
              QStringLiteral("Chemistry"));
    EXPECT_EQ(m_credentials->size(), 1);
}

TEST_F(SetProfile, ConcurrentFirstSignInsAgreeOnOneKey)
{
    // The slow wrapper stretches access to the credentials, so that the second sign-in begins
    // before the first has finished with the key.
    ServiceRegistry::instance().set<CredentialStore>(
        QString::fromLatin1(CredentialStore::serviceName),
        std::make_shared<SlowCredentialStore>(m_credentials));
    // Both tasks are started before either is waited for. Waiting for the first one straight away
    // would run them one after the other and the test would prove nothing.
    auto gate = setProfile(std::nullopt, QStringLiteral("u-1"));
    auto login = setProfile(teacherRow(), QStringLiteral("u-1"));
    ASSERT_TRUE(QCoro::waitFor(std::move(gate)).ok());
    ASSERT_TRUE(QCoro::waitFor(std::move(login)).ok());
    EXPECT_TRUE(QCoro::waitFor(DbDownloadedExamsService().add(
                                   QStringLiteral("srv-1"), sampleExam(QStringLiteral("Physics"))))
                    .ok());

    // If each sign-in had made its own key, the record could have been written under the one that
    // was not kept. Only a fresh run, which has to read the key back, can reveal that.
    startRun();
    const OpenBoxesResult again = signIn(QStringLiteral("u-1"));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.setAsideFiles.isEmpty());
    EXPECT_TRUE(DbDownloadedExamsService().confirm(QStringLiteral("srv-1")));
}

TEST_F(SetProfile, KeyFileOfAnEarlierInstallationIsTakenOver)
{
    // Any fixed key serves, as long as the store below and the key file are given the same one.
    const QByteArray legacy =
        QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
    {
        // Stores written by the earlier installation under its key file.
        const auto cipher = StoreCipher::fromKey(legacy);
        ASSERT_TRUE(cipher);
        // Opened directly through the local store, bypassing the sign-in, so that no key reaches
        // the credential store in this step.
        auto opened =
            QCoro::waitFor(m_local->open<Exam>(QStringLiteral("downloadedexams_u-1"), cipher));
        ASSERT_TRUE(opened.ok());
        EXPECT_TRUE(QCoro::waitFor(opened.store->put(StoreKey(QStringLiteral("srv-1")),
                                                     StoreValue::fromRecord(
                                                         sampleExam(QStringLiteral("Physics")))))
                        .ok());
    }
    startRun();
    // The key file has to be in place before the sign-in, which looks for it in the stores'
    // directory.
    QFile keyFile(path(QStringLiteral(".hive_secure_key")));
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(legacy);
    // Closing flushes the bytes to disk; the sign-in that follows reads the file through its own
    // handle.
    keyFile.close();

    const OpenBoxesResult result = signIn(QStringLiteral("u-1"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    EXPECT_TRUE(result.setAsideFiles.isEmpty());
    // The key moves rather than being copied: the file is gone and the credential store holds the
    // same bytes.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral(".hive_secure_key"))));
    const auto stored = QCoro::waitFor(m_credentials->read(QString::fromUtf16(storeKeyService),
                                                           QString::fromUtf16(storeKeyAccount)));
    EXPECT_EQ(stored.data, legacy);
    // Reading the old record proves that the key taken over is really used, not merely stored.
    const auto exam = DbDownloadedExamsService().get(QStringLiteral("srv-1"));
    ASSERT_TRUE(exam);
    EXPECT_EQ(exam->name, QStringLiteral("Physics"));
}

TEST_F(SetProfile, LostKeySetsTheEncryptedStoresAsideAndStartsAfresh)
{
    ASSERT_TRUE(signIn(QStringLiteral("u-1")).ok());
    // Two encrypted stores and one plain store receive a record, so the test can tell what a lost
    // key affects from what it leaves alone.
    EXPECT_TRUE(QCoro::waitFor(DbDownloadedExamsService().add(
                                   QStringLiteral("srv-1"), sampleExam(QStringLiteral("Physics"))))
                    .ok());
    EXPECT_TRUE(QCoro::waitFor(DbPendingCompletion::add(QStringLiteral("srv-1"),
                                                        sampleAttempt(QStringLiteral("srv-1"),
                                                                      QStringLiteral("Physics"))))
                    .ok());
    EXPECT_TRUE(QCoro::waitFor(DbExamService().add(QStringLiteral("Algebra"),
                                                   sampleExam(QStringLiteral("Algebra"))))
                    .ok());
    startRun();
    // The bytes are taken before the sign-in moves the files away, to compare with the copies
    // afterwards.
    const QByteArray downloadedBytes = readFile(path(QStringLiteral("downloadedexams_u-1.hive")));
    const QByteArray inProgressBytes =
        readFile(path(QStringLiteral("pending_full_submissions_u-1.hive")));
    // Guards the comparison below: two files that could not be read would otherwise match as equal
    // empty arrays.
    ASSERT_FALSE(downloadedBytes.isEmpty());
    ASSERT_FALSE(inProgressBytes.isEmpty());

    // The keychain entry is gone (a new user profile on the computer, a reset keychain).
    QCoro::waitFor(m_credentials->remove(QString::fromUtf16(storeKeyService),
                                         QString::fromUtf16(storeKeyAccount)));
    const OpenBoxesResult result = signIn(QStringLiteral("u-1"));
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    // Losing the key does not fail the sign-in. Three stores are encrypted, but only the two that
    // were given a record here are set aside.
    ASSERT_EQ(result.setAsideFiles.size(), 2);
    QList<QByteArray> setAsideBytes;
    for (const QString &file : result.setAsideFiles) {
        // The copies stay in the stores' own directory.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(m_dir).absoluteFilePath());
        setAsideBytes << readFile(file);
    }
    // The order of the files is not fixed, so each content is searched for in the whole list.
    EXPECT_TRUE(setAsideBytes.contains(downloadedBytes));
    EXPECT_TRUE(setAsideBytes.contains(inProgressBytes));

    // The user hears about both lists, with where their files went.
    const QList<StoreNotice> notices = StoreNotices::instance().takeFor(QStringLiteral("u-1"));
    // One notice for each file set aside; both are addressed to the user whose stores they were.
    ASSERT_EQ(notices.size(), 2);
    QStringList texts;
    for (const StoreNotice &notice : notices) {
        EXPECT_EQ(notice.kind, StoreNotice::Kind::KeyLost);
        EXPECT_TRUE(result.setAsideFiles.contains(notice.copyPath));
        EXPECT_TRUE(notice.text().contains(QFileInfo(notice.copyPath).fileName()));
        texts << notice.text();
    }
    // Filtering by the sentence and expecting one hit makes sure that each list is named once,
    // whatever the order of the notices.
    EXPECT_TRUE(
        texts.filter(QStringLiteral("The key that unlocks your list of downloaded exams was lost"))
            .size() == 1);
    EXPECT_TRUE(
        texts.filter(QStringLiteral("The key that unlocks your list of exams in progress was lost"))
            .size() == 1);

    // The encrypted stores start empty under the new key; plain stores are untouched.
    EXPECT_FALSE(DbDownloadedExamsService().confirm(QStringLiteral("srv-1")));
    EXPECT_FALSE(DbPendingCompletion::confirm(QStringLiteral("srv-1")));
    EXPECT_TRUE(DbExamService().confirm(QStringLiteral("Algebra")));
    // A new key of 32 bytes has replaced the one removed above.
    EXPECT_EQ(QCoro::waitFor(m_credentials->read(QString::fromUtf16(storeKeyService),
                                                 QString::fromUtf16(storeKeyAccount)))
                  .data.size(),
              32);
}

} // namespace
