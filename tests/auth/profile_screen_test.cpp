#include "../app/db_services/store_fixture.h"
#include "confirm_backend.h"
#include "manual_timers.h"

#include "large_screens/home/profile.h"

#include "db_services/user_row_source.h"
#include "services/profile_cache.h"

#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEmail = u"grace@school.test"_s;
const QString kPassword = u"Pass-word-42"_s;

TEST(ProfileTexts, RoleLabelsAndAvatarLetter)
{
    const std::pair<QString, QString> roles[] = {
        {u"student"_s, u"Student"_s},   {u"teacher"_s, u"Course Instructor"_s},
        {u"overseer"_s, u"Overseer"_s}, {u"admin"_s, u"Unknown"_s},
        {u"Teacher"_s, u"Unknown"_s},   {QString(), u"Unknown"_s},
    };
    for (const auto &[role, label] : roles) {
        EXPECT_EQ(profileRoleLabel(role), label) << role.toStdString();
    }
    const std::pair<QString, QString> avatars[] = {
        {u"grace@school.test"_s, u"G"_s},
        {u"élodie@school.test"_s, u"É"_s},
        {u"7ade@school.test"_s, u"7"_s},
        {QString(), u"?"_s},
    };
    for (const auto &[email, letter] : avatars) {
        EXPECT_EQ(profileAvatarText(email), letter) << email.toStdString();
    }
}

// Answers from rows, except that while holding is set a query waits until release().
class HeldUserRows final : public UserRowSource
{
public:
    explicit HeldUserRows(std::shared_ptr<UserRowSource> rows)
        : m_rows(std::move(rows))
    {
        m_release.setSingleShot(true);
    }

    bool holding = false;
    int waiting = 0;

    void release() { m_release.start(0); }

    QCoro::Task<Rows> selectUserRows(QString userId) override
    {
        if (holding) {
            ++waiting;
            co_await qCoro(&m_release, &QTimer::timeout);
            --waiting;
        }
        Rows found = co_await m_rows->selectUserRows(userId);
        co_return found;
    }

private:
    std::shared_ptr<UserRowSource> m_rows;
    QTimer m_release;
};

class ProfileScreen : public UserStoresTest
{
protected:
    void SetUp() override
    {
        UserStoresTest::SetUp();
        m_userId = m_backend.fake.addAccount(kEmail, kPassword);
        m_rows = std::make_shared<FakeUserRowSource>();
        m_rows->addRow(m_userId, {{u"user_id"_s, m_userId},
                                  {u"user_name"_s, u"Grace Eze"_s},
                                  {u"role"_s, u"teacher"_s},
                                  {u"student_id"_s, u"T-4"_s},
                                  {u"email"_s, kEmail}});
        setUserRowSource(m_rows);
        QCoro::waitFor(ProfileCacheService::init(m_local.get()));

        RouteTable routes;
        routes.add(u"/login"_s, [] { return new QWidget; });
        m_navigator.setRoutes(std::move(routes));
        m_navigator.setRoot(new QWidget);
        m_navigator.resize(1200, 800);
        m_navigator.show();
    }

    void TearDown() override
    {
        setUserRowSource(nullptr);
        ProfileCacheService::reset();
        UserStoresTest::TearDown();
    }

    void signIn()
    {
        ASSERT_TRUE(QCoro::waitFor(m_backend.fake.signInWithPassword(kEmail, kPassword)).ok());
    }

    // Opens the profile and waits until it has loaded (or given way).
    Profile *open()
    {
        auto *page = new Profile(&m_backend);
        m_navigator.push(page, u"/profile"_s);
        QPointer<Profile> watched(page);
        waitUntil([&] { return !watched || !watched->isLoading(); });
        return watched;
    }

    static void waitUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) {
            ManualTimers::settle();
        }
    }

    // The files in the store folder that belong to the user (data files and lock files).
    QStringList userFiles() const
    {
        return QDir(m_dir).entryList({u"*_"_s + m_userId + u".*"_s}, QDir::Files);
    }

    QWidget *dialog(const QString &objectName) const
    {
        QWidget *top = m_navigator.currentWidget();
        return top && top->objectName() == objectName ? top : nullptr;
    }

    // Runs the delete action up to the confirmation dialog, types text and presses button.
    void answerDeleteDialog(Profile *page, const QString &typed, const QString &button)
    {
        QTest::mouseClick(page->deleteButton(), Qt::LeftButton);
        ManualTimers::settle();
        QWidget *confirm = dialog(u"deleteAccountDialog"_s);
        ASSERT_NE(confirm, nullptr);
        auto *field = confirm->findChild<QLineEdit *>(u"emailField"_s);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->placeholderText(), u"Email address"_s);
        field->setText(typed);
        QTest::mouseClick(confirm->findChild<QPushButton *>(button), Qt::LeftButton);
        QPointer<Profile> watched(page);
        // Done when the page has gone, something was said, or nothing is open any more.
        waitUntil([&] {
            return !watched || !snackBar().isEmpty() || dialog(u"incorrectEmailDialog"_s) ||
                   (!m_navigator.isDialogOpen() && button == u"cancel");
        });
        ManualTimers::settle();
    }

    QString snackBar() const { return m_navigator.snackBarHost()->currentMessage(); }

    Navigator m_navigator;
    HeldBackend m_backend;
    std::shared_ptr<FakeUserRowSource> m_rows;
    QString m_userId;
};

TEST_F(ProfileScreen, ForgettingAUserClearsOnlyThatUsersCachedProfileWhateverItsAge)
{
    const QDateTime cachedAt(QDate(2025, 3, 1), QTime(9, 0));
    const struct
    {
        const char *name;
        QString cachedUser;
        QDateTime now;
        bool cleared;
    } cases[] = {
        {"SameUser", m_userId, cachedAt.addSecs(3600), true},
        {"SameUserExpired", m_userId, cachedAt.addSecs(49 * 3600), true},
        {"OtherUser", u"another-user"_s, cachedAt.addSecs(3600), false},
    };
    Store *cache = m_local->lookupUntyped(ProfileCacheService::storeName());
    ASSERT_NE(cache, nullptr);
    for (const auto &c : cases) {
        ProfileCacheService::setClock([&] { return cachedAt; });
        QCoro::waitFor(
            ProfileCacheService::cacheProfile({{u"user_id"_s, c.cachedUser}}, c.cachedUser));
        ProfileCacheService::setClock([&] { return c.now; });
        QCoro::waitFor(ProfileCacheService::forgetUser(m_userId));
        EXPECT_EQ(cache->get(u"user_id"_s).text() == nullptr, c.cleared) << c.name;
        EXPECT_EQ(cache->get(u"cached_profile"_s).text() == nullptr, c.cleared) << c.name;
    }
    ProfileCacheService::setClock({});
}

TEST_F(ProfileScreen, WithoutSignInGivesWayToTheLogin)
{
    QPointer<Profile> page = open();
    waitUntil([&] { return page.isNull(); });
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(m_navigator.currentRouteName(), u"/login"_s);
}

TEST_F(ProfileScreen, ShowsTheRefreshedProfileWithTheUsersStoresOpen)
{
    signIn();
    Profile *page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->avatarText(), u"G"_s);
    EXPECT_EQ(page->userNameText(), u"Grace Eze"_s);
    EXPECT_EQ(page->idText(), u"T-4"_s);
    EXPECT_EQ(page->emailText(), kEmail);
    EXPECT_EQ(page->roleText(), u"Course Instructor"_s);
    EXPECT_EQ(currentStoreName(UserStore::Exams), u"exams_"_s + m_userId);
    EXPECT_EQ(userFiles().filter(u".lock"_s).size(), 12);
}

TEST_F(ProfileScreen, LogoutPressedTwiceSignsOutOnce)
{
    signIn();
    Profile *page = open();
    m_backend.holdSignOuts = true;
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    ManualTimers::settle();
    EXPECT_TRUE(page->isLoggingOut());
    EXPECT_FALSE(page->logoutButton()->isEnabled());
    EXPECT_EQ(page->logoutButton()->text(), u"Logging out..."_s);
    page->logout(); // a second press, as if the button had not been disabled
    ManualTimers::settle();
    EXPECT_EQ(m_backend.signOuts, 1);

    m_backend.release();
    waitUntil([&] { return m_navigator.depth() == 1; });
    EXPECT_EQ(m_navigator.depth(), 1) << "back at the root route";
    EXPECT_EQ(m_backend.signOuts, 1);
    EXPECT_FALSE(m_backend.currentSession().has_value());
}

// The server was not told, but the session on this computer has ended: the page leaves and says
// so, and the account lets go of its stores.
TEST_F(ProfileScreen, ALogoutTheServerWasNotToldOfLeavesAndSaysSo)
{
    signIn();
    QPointer<Profile> page = open();
    ASSERT_EQ(userFiles().filter(u".lock"_s).size(), 12);
    m_backend.signOutError = BackendError::socket(u"Connection refused"_s);
    QTest::mouseClick(page->logoutButton(), Qt::LeftButton);
    waitUntil([&] { return m_navigator.depth() == 1; });
    EXPECT_EQ(m_navigator.depth(), 1) << "back at the root route";
    // In the user's words: the transport's reason ("Connection refused") stays in the log.
    EXPECT_EQ(snackBar(), u"Logged out on this computer. The server could not be told; its copy "
                          "of the session ends on its own."_s);
    EXPECT_FALSE(m_backend.currentSession().has_value());
    EXPECT_TRUE(userFiles().filter(u".lock"_s).isEmpty());
}

// One student's profile page that is still reading the row when that student's session ends
// and another student signs in on the same computer must not make the first one the signed-in
// profile again: the next student's work would go to the first one's stores under the first
// one's student number.
TEST_F(ProfileScreen, AReadEndingAfterAnotherSignInLeavesTheNextStudentsProfile)
{
    const QString nextEmail = u"ada@school.test"_s;
    const QString nextId = m_backend.fake.addAccount(nextEmail, kPassword);
    const QVariantMap nextRow{{u"user_id"_s, nextId},
                              {u"user_name"_s, u"Ada Obi"_s},
                              {u"role"_s, u"student"_s},
                              {u"student_id"_s, u"S-9"_s},
                              {u"email"_s, nextEmail}};
    m_rows->addRow(nextId, nextRow);
    auto held = std::make_shared<HeldUserRows>(m_rows);
    setUserRowSource(held);
    signIn();
    held->holding = true;
    auto *page = new Profile(&m_backend);
    m_navigator.push(page, u"/profile"_s);
    QPointer<Profile> watched(page);
    waitUntil([&] { return held->waiting == 1; });
    ASSERT_EQ(held->waiting, 1);

    ASSERT_TRUE(QCoro::waitFor(m_backend.fake.signOut()).ok());
    ASSERT_TRUE(QCoro::waitFor(m_backend.fake.signInWithPassword(nextEmail, kPassword)).ok());
    ASSERT_TRUE(UserStoresTest::signIn(nextId, nextRow).ok());

    held->release();
    waitUntil([&] { return held->waiting == 0 && (!watched || !watched->isLoading()); });
    ManualTimers::settle();
    EXPECT_EQ(currentStoreName(UserStore::Exams).toStdString(), "exams_" + nextId.toStdString());
    EXPECT_EQ(currentUserStats().studentId.toStdString(), "S-9");
    EXPECT_EQ(currentUserStats().email.toStdString(), nextEmail.toStdString());
}

struct DeleteCase
{
    const char *name;
    QString typed;
    QString button;
    bool deleted;
    bool mismatch; // "Incorrect Email" shown
};

class ProfileDeletion : public ProfileScreen, public testing::WithParamInterface<DeleteCase>
{};

TEST_P(ProfileDeletion, DeletesOnlyAfterTheAddressIsRetyped)
{
    const DeleteCase &c = GetParam();
    signIn();
    QPointer<Profile> page = open();
    QCoro::waitFor(ProfileCacheService::cacheProfile({{u"user_id"_s, m_userId}}, m_userId));
    ASSERT_EQ(userFiles().filter(u".lock"_s).size(), 12);

    answerDeleteDialog(page, c.typed, c.button);

    const bool accountExists =
        QCoro::waitFor(m_backend.fake.signInWithPassword(kEmail, kPassword)).ok();
    EXPECT_EQ(accountExists, !c.deleted);
    EXPECT_EQ(ProfileCacheService::getCachedProfile().has_value(), !c.deleted);
    if (c.deleted) {
        EXPECT_TRUE(userFiles().isEmpty()) << userFiles().join(u' ').toStdString();
        EXPECT_EQ(snackBar(), u"Account deleted successfully."_s);
        EXPECT_EQ(m_navigator.depth(), 1) << "back at the root route";
        EXPECT_EQ(currentUserStats(), UserStats{});
    } else {
        EXPECT_EQ(userFiles().filter(u".lock"_s).size(), 12);
        EXPECT_EQ(dialog(u"incorrectEmailDialog"_s) != nullptr, c.mismatch);
        EXPECT_FALSE(page.isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ProfileDeletion,
    testing::Values(DeleteCase{"SameAddress", kEmail, u"delete"_s, true, false},
                    DeleteCase{"SurroundingBlanks", u"  "_s + kEmail + u" \t"_s, u"delete"_s, true,
                               false},
                    DeleteCase{"OtherLetterCase", u"Grace@School.test"_s, u"delete"_s, false, true},
                    DeleteCase{"OtherAddress", u"ada@school.test"_s, u"delete"_s, false, true},
                    DeleteCase{"Cancelled", kEmail, u"cancel"_s, false, false}),
    [](const testing::TestParamInfo<DeleteCase> &info) { return std::string(info.param.name); });

TEST_F(ProfileScreen, FailedDeletionSaysWhyAndLeavesTheStores)
{
    signIn();
    QPointer<Profile> page = open();
    m_backend.fake.setFailure(BackendError::socket(u"Network is unreachable"_s));
    answerDeleteDialog(page, kEmail, u"delete"_s);

    EXPECT_EQ(snackBar(), u"Error deleting account: Network is unreachable"_s);
    EXPECT_FALSE(page.isNull());
    EXPECT_EQ(userFiles().filter(u".lock"_s).size(), 12);
    EXPECT_TRUE(m_backend.currentSession().has_value());
    m_backend.fake.setFailure(std::nullopt);
    EXPECT_TRUE(QCoro::waitFor(m_backend.fake.signInWithPassword(kEmail, kPassword)).ok());
}

} // namespace
