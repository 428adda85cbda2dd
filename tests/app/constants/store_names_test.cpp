#include "constants/store_names.h"
#include "constants/store_paths.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

TEST(StoreNames, CurrentNamesCarryTheUser)
{
    setCurrentStoreUser(QStringLiteral("7d9e-44aa"));
    EXPECT_EQ(currentStoreName(UserStore::Exams), QStringLiteral("exams_7d9e-44aa"));
    EXPECT_EQ(currentStoreName(UserStore::PendingObjSubmissions),
              QStringLiteral("pending_obj_submissions_7d9e-44aa"));
    setCurrentStoreUser(QStringLiteral("b2"));
    EXPECT_EQ(currentStoreName(UserStore::RecycleAssignmentBin),
              QStringLiteral("recycle_assignment_bin_b2"));

    QSet<QString> bases;
    int encrypted = 0;
    for (const UserStore store : allUserStores) {
        bases.insert(storeBaseName(store));
        encrypted += isEncryptedStore(store) ? 1 : 0;
    }
    EXPECT_EQ(bases.size(), 12);
    EXPECT_EQ(encrypted, 3);
}

TEST(StoreNames, UserIdentifierCheck)
{
    EXPECT_TRUE(checkUserId(QStringLiteral("3f2b8c1e-9a4d-4e7f-b1c2-0d9e8f7a6b5c")).isEmpty());
    EXPECT_TRUE(checkUserId(QStringLiteral("Abc-123")).isEmpty());
    EXPECT_TRUE(checkUserId(QString(128, u'a')).isEmpty());
    for (const QString &bad :
         {QString(), QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a_b"),
          QStringLiteral("a.b"), QStringLiteral("a b"), QStringLiteral("ä1"),
          QStringLiteral("a\u0000b"), QString(129, u'a')}) {
        EXPECT_FALSE(checkUserId(bad).isEmpty()) << bad.toStdString();
    }
}

TEST(StorePaths, SecondAssignmentIsRefused)
{
    resetHiddenstorepathForTests();
    EXPECT_TRUE(setHiddenstorepath(QStringLiteral("/tmp/a/.secure_data")));
    EXPECT_FALSE(setHiddenstorepath(QStringLiteral("/tmp/b/.secure_data")));
    EXPECT_EQ(hiddenstorepath(), QStringLiteral("/tmp/a/.secure_data"));
    resetHiddenstorepathForTests();
}

} // namespace
