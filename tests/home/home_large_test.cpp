/*
 * Drives the home dashboard in a navigator window, against stores in a temporary folder and a
 * loopback update server, and checks what each role sees, where buttons and menu entries lead, and
 * when warnings, notices and update offers appear. The fixture prepares stores, services, role and
 * routes first; showHome() then makes a dashboard the root page and returns once its own update
 * check has ended. Role, store user, backend client and served manifest therefore have to be in
 * place before showHome(), unless a test is about a later change. Results are read from the
 * navigator's stack, the recorded snack bars and the open dialogs.
 */
#include "loopback_server.h"

#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "constants/store_names.h"
#include "constants/user_stats.h"
#include "controls/custom_normal_button.h"
#include "controls/snack_bar_helper.h"
#include "db_services/app_local_store.h"
#include "db_services/store_notices.h"
#include "large_screens/home/home_large.h"
#include "large_screens/home/update_dialogs.h"
#include "local_store/local_store.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "battery/battery_fake.h"
#include "core/datetime.h"
#include "core/service_registry.h"
#include "process/app_info.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidgetAction>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// The body of an update manifest. With no url the key is left out altogether, so
// manifestOf("1.6.0") announces a newer version that has no download address; the notes are always
// present.
QByteArray manifestOf(const QString &version, const QString &url = {})
{
    QJsonObject object{{QStringLiteral("version"), version},
                       {QStringLiteral("notes"), QStringLiteral("New marking view")}};
    if (!url.isEmpty()) {
        object.insert(QStringLiteral("url_macos"), url);
    }
    return QJsonDocument(object).toJson();
}

// The signed-in user's two pending-submission stores open in a fresh folder, the named routes
// on a navigator in a window, and an update server that reports the running version.
class HomeTest : public ::testing::Test
{
protected:
    // The order matters: the store user is set before currentStoreName() is asked for names, and
    // the record adapters are registered before the first TakenExam store opens. A failed ASSERT
    // here makes the test framework skip the test body, though TearDown() still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_server.isListening());
        m_local = std::make_unique<LocalStore>(m_dir.path());
        ASSERT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        setAppLocalStore(m_local.get());
        setCurrentStoreUser(QStringLiteral("u1"));
        // Just the two pending queues are opened here. A test that needs the taken-exams store
        // opens it itself.
        for (UserStore which :
             {UserStore::PendingObjSubmissions, UserStore::PendingFullSubmissions}) {
            const StoreOpenResult opened =
                QCoro::waitFor(m_local->open<TakenExam>(currentStoreName(which)));
            ASSERT_TRUE(opened.store != nullptr) << opened.error.toStdString();
        }
        // The running version is 1.5.0 and the manifest served below names the same one, so by
        // default the dashboard's own check finds nothing newer. A test that wants another outcome
        // calls serveManifest() again before showHome().
        ServiceRegistry::instance().set<AppInfo>(
            QString::fromLatin1(AppInfo::serviceName),
            std::make_shared<FakeAppInfo>(QStringLiteral("1.5.0")));
        serveManifest(manifestOf(QStringLiteral("1.5.0")));
        setRole(QStringLiteral("student"));
        m_navigator.setRoutes(appRoutes());
        m_navigator.resize(1200, 800);
        // An empty page stands in as root until showHome() replaces it.
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
        QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                         [this](const QString &message) { m_messages << message; });
    }

    // Takes things down in the reverse direction: first the pages, then the services and stores
    // they use. The role, the services and the notices are shared by the whole process, so
    // whatever stayed behind would reach the next test.
    void TearDown() override
    {
        m_navigator.setRoot(new QWidget);
        // Carries out pending deleteLater() calls now, while the stores and services still exist,
        // instead of at some later turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TimeIntegrityGuard::resetForTesting();
        ServiceRegistry::instance().remove(QString::fromLatin1(AppInfo::serviceName));
        ServiceRegistry::instance().remove(QString::fromLatin1(Battery::serviceName));
        setAppBackendClient(nullptr);
        // The shared pointer is cleared before the store it points to is destroyed on the next
        // line.
        setAppLocalStore(nullptr);
        m_local.reset();
        setCurrentUserStats(UserStats{});
        // Notices can outlive a test's dashboard: the damaged-store test ends with one still
        // waiting for user "u2".
        StoreNotices::instance().clear();
    }

    // Replaces the whole stats record. The rights are a field of their own, derived from the role
    // by allowedForRole(), so setting the role text alone would leave them empty.
    static void setRole(const QString &role)
    {
        UserStats stats;
        stats.role = role;
        stats.allowed = allowedForRole(role);
        setCurrentUserStats(stats);
    }

    // Applies to requests answered from now on, so it has to come before showHome(), whose
    // dashboard asks the server by itself.
    void serveManifest(QByteArray body, int status = 200)
    {
        LoopbackServer::Response response;
        response.status = status;
        response.body = std::move(body);
        m_server.setResponse(response);
    }

    // A home dashboard as the first screen, once its silent check has ended.
    HomeLarge *showHome()
    {
        auto *home = new HomeLarge(m_server.url(QStringLiteral("/latest.json")));
        // The spy is attached before the dashboard is shown, so that a check which ends early is
        // still counted.
        QSignalSpy finished(home, &HomeLarge::updateCheckFinished);
        m_navigator.setRoot(home);
        // The count is looked at first because wait() reacts to a new signal only; if the check
        // had already ended, it would sit out its ten seconds and fail. EXPECT is used since
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(finished.count() > 0 || finished.wait(10000));
        m_home = home;
        return home;
    }

    // Finds a store that is already open under the current user's name; SetUp() has opened both
    // pending queues.
    Store *pending(UserStore which) const
    {
        return m_local->lookup<TakenExam>(currentStoreName(which));
    }

    // Class names of the pages on the stack, bottom first: the dashboard is at index 0 and the
    // page on view is the last. With the exam creator open this gives {"HomeLarge",
    // "CreateExamLarge"}.
    QStringList routeClasses() const
    {
        QStringList names;
        for (const QWidget *widget : m_navigator.routeWidgets()) {
            names << QString::fromLatin1(widget->metaObject()->className());
        }
        return names;
    }

    // Texts in menu order, with nothing filtered out, so comparing the list also checks the order
    // and that there are no extra entries.
    static QStringList menuTexts(QMenu *menu)
    {
        QStringList texts;
        for (const QAction *action : menu->actions()) {
            texts << action->text();
        }
        return texts;
    }

    // The first entry with exactly this text, or null if there is none. Callers ask for entries
    // that the menu of the current role contains.
    static QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    // Declared before m_local, so that the folder outlives the stores kept in it: members are
    // destroyed in reverse order.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStore> m_local;
    LoopbackServer m_server;
    Navigator m_navigator;
    QPointer<HomeLarge> m_home;
    QStringList m_messages;
    // Paths of the copies set aside for damaged stores, in the order in which the stores were
    // damaged.
    QStringList m_copies;
};

// ---- Rights -------------------------------------------------------------------------------

const QStringList teacherButtons = {
    QStringLiteral("Create Exam"),          QStringLiteral("My Exams"),
    QStringLiteral(" Uploaded Exams "),     QStringLiteral("Create Essay"),
    QStringLiteral("Create Assignment"),    QStringLiteral(" My Assignments "),
    QStringLiteral("Uploaded Assignments"), QStringLiteral("Uploaded Practices")};
// Spaces and spelling are part of the captions. They are compared exactly, here and in
// featureButton() lookups, so a changed caption on the dashboard has to be changed in these lists
// and in the tests below.
const QStringList studentButtons = {
    QStringLiteral(" Exams "),        QStringLiteral(" Pending Submisions "),
    QStringLiteral(" Review Exams "), QStringLiteral(" Assignments "),
    QStringLiteral(" Practices "),    QStringLiteral("Review Assignments")};
// The teacher's eight captions and the student's six do not overlap and together make these
// fourteen. The order is that of visibleCaptions(), which the two shorter lists follow as well.
const QStringList allButtons = {QStringLiteral("Create Exam"),
                                QStringLiteral("My Exams"),
                                QStringLiteral(" Exams "),
                                QStringLiteral(" Pending Submisions "),
                                QStringLiteral(" Review Exams "),
                                QStringLiteral(" Uploaded Exams "),
                                QStringLiteral("Create Essay"),
                                QStringLiteral("Create Assignment"),
                                QStringLiteral(" My Assignments "),
                                QStringLiteral(" Assignments "),
                                QStringLiteral(" Practices "),
                                QStringLiteral("Review Assignments"),
                                QStringLiteral("Uploaded Assignments"),
                                QStringLiteral("Uploaded Practices")};
const QStringList fullMenu = {QStringLiteral("Send Feedback"), QStringLiteral("Recycle Bin"),
                              QStringLiteral("Check for Updates")};
// The same menu without the recycle bin.
const QStringList takerMenu = {QStringLiteral("Send Feedback"),
                               QStringLiteral("Check for Updates")};

// One row of the role table: the role text as stored in the user stats, and the captions and menu
// entries expected for it, in order.
struct RoleCase
{
    // Becomes the end of the test's name, where the test framework accepts letters, digits and
    // underscores only, and no duplicates.
    const char *name;
    const char *role;
    QStringList buttons;
    QStringList menu;
};

class HomeRoles : public HomeTest, public ::testing::WithParamInterface<RoleCase>
{};

// The role is set before the dashboard is built. openOptionsMenu() returns while the menu is still
// open, so its entries can be read straight away.
TEST_P(HomeRoles, ShowTheButtonsAndMenuOfTheRole)
{
    setRole(QString::fromUtf8(GetParam().role));
    HomeLarge *home = showHome();
    EXPECT_EQ(home->visibleCaptions(), GetParam().buttons);
    home->openOptionsMenu();
    ASSERT_NE(home->optionsMenu(), nullptr);
    EXPECT_EQ(menuTexts(home->optionsMenu()), GetParam().menu);
}

// A role the program does not know, such as "janitor", and an empty role both get the student's
// buttons and menu: the screen is neither empty nor does it offer any creating or uploading.
INSTANTIATE_TEST_SUITE_P(
    Table, HomeRoles,
    ::testing::Values(RoleCase{"Teacher", "teacher", teacherButtons, fullMenu},
                      RoleCase{"Student", "student", studentButtons, takerMenu},
                      RoleCase{"UnknownRole", "janitor", studentButtons, takerMenu},
                      RoleCase{"NoRole", "", studentButtons, takerMenu},
                      RoleCase{"Overseer", "overseer", allButtons, fullMenu},
                      RoleCase{"Admin", "admin", allButtons, fullMenu}),
    [](const auto &info) { return std::string(info.param.name); });

// A button's exact caption and the class name of the page that must lie directly on the dashboard
// after a press.
struct TargetCase
{
    const char *caption;
    const char *page; // class of the page it opens
};

// Runs as admin because that role has all fourteen buttons. The whole stack is compared, not just
// its top, so a page slipped in beneath the target would fail too.
TEST_F(HomeTest, EveryButtonOpensItsPage)
{
    setRole(QStringLiteral("admin"));
    HomeLarge *home = showHome();
    const TargetCase targets[] = {
        {"Create Exam", "CreateExamLarge"},
        {"My Exams", "Mytests"},
        {" Exams ", "Downloadedtests"},
        {" Pending Submisions ", "PendingSubmissionsPage"},
        {" Review Exams ", "Takentests"},
        {" Uploaded Exams ", "UploadedExamsPage"},
        {"Create Essay", "CreateEssayOnly"},
        {"Create Assignment", "CreateAssignment"},
        {" My Assignments ", "MadeAssignments"},
        {" Assignments ", "DownloadedAssignments"},
        {" Practices ", "DownloadedPractices"},
        {"Review Assignments", "TakenAssignments"},
        {"Uploaded Assignments", "UploadedAssignmentsPage"},
        {"Uploaded Practices", "UploadedPracticesPage"},
    };
    for (const TargetCase &target : targets) {
        CustomNormalButton *button = home->featureButton(QString::fromUtf8(target.caption));
        ASSERT_NE(button, nullptr) << target.caption;
        button->button()->click();
        EXPECT_EQ(routeClasses(),
                  (QStringList{QStringLiteral("HomeLarge"), QString::fromUtf8(target.page)}))
            << target.caption;
        // Back to the dashboard for the next row. The closed page is then deleted at once, so that
        // pages do not pile up during the loop.
        m_navigator.popUntil(QStringLiteral("/"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Shows that the right is looked up when a button is pressed, not just when the dashboard is
// built. The buttons made for the admin still exist after the change to student, yet the two
// teacher buttons must open nothing.
TEST_F(HomeTest, PressWithoutTheRightDoesNothing)
{
    setRole(QStringLiteral("admin"));
    HomeLarge *home = showHome();
    setRole(QStringLiteral("student")); // the role changed while the screen was shown
    home->featureButton(QStringLiteral("Create Exam"))->button()->click();
    home->featureButton(QStringLiteral(" My Assignments "))->button()->click();
    EXPECT_EQ(m_navigator.depth(), 1);
    // A student may open this one, which proves that presses still get through and that the depth
    // of 1 above was a refusal.
    home->featureButton(QStringLiteral(" Practices "))->button()->click();
    EXPECT_EQ(routeClasses().constLast(), QStringLiteral("DownloadedPractices"));
}

// ---- Clock check --------------------------------------------------------------------------

struct ClockCase
{
    const char *caption;
    // Whether a press must bring up the time-error page while the clock is wrong.
    bool guarded;
};

// With a wrong clock a guarded button still opens its page, but puts the time-error page under it,
// so the user meets that page on the way back. Other buttons open their page alone.
TEST_F(HomeTest, GuardedButtonsOpenTheTimeErrorPageBeneathTheirTarget)
{
    setRole(QStringLiteral("admin"));
    HomeLarge *home = showHome();
    // Trusted time says the device clock runs 45 seconds fast.
    TimeIntegrityGuard::setFetchForTesting([]() -> QCoro::Task<DateTime> {
        // The value is in microseconds, so 45'000'000 is the 45 seconds by which trusted time lies
        // behind the device.
        co_return DateTime::fromUSecsSinceEpoch(DateTime::nowUtc().usecsSinceEpoch() - 45'000'000,
                                                true);
    });
    // The replaced fetch has to be in place before init() runs, and init() has to end before the
    // first press. The check after it makes sure that the guard really has judged the clock to be
    // wrong.
    QCoro::waitFor(TimeIntegrityGuard::init());
    ASSERT_FALSE(TimeIntegrityGuard::isTimeValid());

    const ClockCase cases[] = {{"Create Exam", true},
                               {" Pending Submisions ", true},
                               {"Create Essay", true},
                               {" Exams ", false},
                               {"My Exams", false}};
    for (const ClockCase &c : cases) {
        home->featureButton(QString::fromUtf8(c.caption))->button()->click();
        const QStringList routes = routeClasses();
        // Three routes are dashboard, time-error page and target; two are dashboard and target.
        // ASSERT stops the test here, so that the index used below exists.
        ASSERT_EQ(routes.size(), c.guarded ? 3 : 2) << c.caption;
        EXPECT_EQ(routes.contains(QStringLiteral("TimeErrorPage")), c.guarded) << c.caption;
        if (c.guarded) {
            // The target lies above the time-error page; closing it shows that page.
            EXPECT_EQ(routes[1], QStringLiteral("TimeErrorPage"));
            ASSERT_TRUE(m_navigator.pop());
            EXPECT_EQ(routeClasses().constLast(), QStringLiteral("TimeErrorPage"));
        }
        m_navigator.popUntil(QStringLiteral("/"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- Pending-submissions warning ----------------------------------------------------------

// ---- Problems with the saved data ---------------------------------------------------------

TEST_F(HomeTest, ProblemsWithTheSavedDataAreToldOnceInPlainWords)
{
    // Damage in the middle of the taken-exams store of this user and of another account, found
    // when the stores are opened.
    const auto damage = [this](const QString &user) {
        // The name depends on the user, which lets one test damage the stores of two accounts in
        // the same folder.
        const QString name = userStoreName(UserStore::TakenExams, user);
        Store *store = QCoro::waitFor(m_local->open<TakenExam>(name)).store;
        // An ASSERT inside the lambda leaves the lambda only, not the test. The count of m_copies
        // after both calls is what catches a run that ended early.
        ASSERT_TRUE(store);
        for (const QString &id :
             {QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")}) {
            TakenExam attempt;
            attempt.examId = id;
            ASSERT_TRUE(QCoro::waitFor(store->put(StoreKey(id), StoreValue::fromRecord(attempt))));
        }
        // The path is taken while the store is open. The store is then closed, so that the file is
        // changed behind no open store and the next open has to read it again.
        const QString path = store->filePath();
        m_local->close(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // The exclusive-or flips four bits, so the byte changes whatever it was, while the length
        // of the file stays the same.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
        // Reading left the position at the end of the file; without going back, the write would
        // append a second copy instead of replacing the bytes.
        file.seek(0);
        file.write(bytes);
        file.close();
        // Opening the store again finds the damage and sets a copy of the file aside; its path is
        // what the notice has to tell the user.
        const StoreOpenResult opened = QCoro::waitFor(m_local->open<TakenExam>(name));
        ASSERT_TRUE(opened.setAside.has_value());
        m_copies << opened.setAside->path;
    };
    // The signed-in user "u1" comes second, so m_copies.last() below is that user's copy.
    damage(QStringLiteral("u2"));
    damage(QStringLiteral("u1"));
    ASSERT_EQ(m_copies.size(), 2);

    HomeLarge *home = showHome();
    // The dialog comes up on a later turn of the event loop than the end of the update check,
    // hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->storeNoticeDialog() != nullptr; }, 5000));
    auto *dialog = qobject_cast<UpdateMessageDialog *>(home->storeNoticeDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title(), HomeLarge::storeNoticeTitle());
    ASSERT_EQ(dialog->lines().size(), 1); // the other account's list is not this user's business
    const QString line = dialog->lines().first();
    const QFileInfo copy(m_copies.last());
    EXPECT_TRUE(line.startsWith(QStringLiteral("Part of your list of taken exams was damaged.")))
        << line.toStdString();
    // Both the file name and its folder have to be in the text, so that the user can find the
    // copy.
    EXPECT_TRUE(line.contains(copy.fileName()));
    EXPECT_TRUE(line.contains(copy.absolutePath()));

    // OK closes it; it is told once.
    const auto buttons = dialog->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    buttons.first()->click();
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->storeNoticeDialog() == nullptr; }, 5000));
    // A fresh dashboard would show a notice that was still waiting. The event loop gets a turn
    // before its absence is checked.
    home = showHome();
    QCoreApplication::processEvents();
    EXPECT_EQ(home->storeNoticeDialog(), nullptr);
    // The other account hears about its own list when it signs in.
    EXPECT_TRUE(StoreNotices::instance().hasPendingFor(QStringLiteral("u2")));
}

// The failure happens after the dashboard is up, so the notice has to reach a screen already on
// view, not just one being opened.
TEST_F(HomeTest, AFailedWriteIsToldWhileTheDashboardIsShown)
{
    HomeLarge *home = showHome();
    Store *objective = pending(UserStore::PendingObjSubmissions);
    // Makes the next write fail. The put() is awaited, and its result has to be false as well.
    objective->setFailWritesForTesting(1);
    TakenExam attempt;
    attempt.examId = QStringLiteral("e1");
    EXPECT_FALSE(QCoro::waitFor(
        objective->put(StoreKey(QStringLiteral("e1")), StoreValue::fromRecord(attempt))));
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->storeNoticeDialog() != nullptr; }, 5000));
    auto *dialog = qobject_cast<UpdateMessageDialog *>(home->storeNoticeDialog());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(
        dialog->lines(),
        QStringList{QStringLiteral(
            "A change to your list of exam submissions waiting to be sent could not be saved on "
            "this computer, perhaps because the disk is full. What you see now is what is "
            "saved.")});
}

// The pending warning sits on the corner of its button, not over the caption; a snack bar
// leaves the options button free.
TEST_F(HomeTest, NothingCoversWhatMustBeReadOrPressed)
{
    TakenExam attempt;
    attempt.examId = QStringLiteral("e1");
    Store *objective = pending(UserStore::PendingObjSubmissions);
    ASSERT_TRUE(objective);
    // Not awaited: the warning depends on the entry being in the store, not on the file. The
    // flush() at the end waits for the write, before the store and its folder are taken down.
    objective->put(StoreKey(QStringLiteral("e1")), StoreValue::fromRecord(attempt));
    HomeLarge *home = showHome();
    ASSERT_TRUE(QTest::qWaitFor([home] { return home->isPendingWarningShown(); }, 5000));
    QCoreApplication::processEvents();

    // Found by its label among the dashboard's children, because the label is what the caption's
    // rectangle is computed from below.
    CustomNormalButton *button = nullptr;
    for (CustomNormalButton *candidate : home->findChildren<CustomNormalButton *>()) {
        if (candidate->label() == QStringLiteral(" Pending Submisions ")) {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);
    auto *content = static_cast<CustomNormalButtonContent *>(button->button());
    // The rectangle of the drawn text itself, centred in its box as on the button. The full box
    // would be larger and could meet the warning where there is no text.
    const QRectF caption =
        QFontMetricsF(content->drawnCaptionFont())
            .boundingRect(content->captionBox(), Qt::AlignCenter, button->label());
    // Both rectangles are moved into the dashboard's coordinates, as they start out relative to
    // different widgets.
    const QRectF shownCaption = caption.translated(content->mapTo(home, QPoint(0, 0)));
    auto *warning = home->findChild<QWidget *>(QStringLiteral("pendingWarning"));
    ASSERT_NE(warning, nullptr);
    ASSERT_TRUE(warning->isVisible());
    const QRectF shownWarning(warning->mapTo(home, QPoint(0, 0)), warning->size());
    EXPECT_FALSE(shownWarning.intersects(shownCaption));
    // It still marks the button: it touches the button's corner.
    EXPECT_TRUE(shownWarning.contains(QPointF(content->mapTo(home, QPoint(0, 0)))));

    SnackBarHelper::showSnackBar(home, QStringLiteral("Something to say"));
    SnackBarHost *host = m_navigator.snackBarHost();
    ASSERT_TRUE(host->isVisible());
    auto *options = home->findChild<QAbstractButton *>(QStringLiteral("optionsButton"));
    ASSERT_NE(options, nullptr);
    // Mapped to the navigator, not the dashboard, to be comparable with the snack bar host's
    // geometry.
    const QRect optionsArea(options->mapTo(&m_navigator, QPoint(0, 0)), options->size());
    EXPECT_FALSE(host->geometry().intersects(optionsArea));
    EXPECT_TRUE(QCoro::waitFor(objective->flush()).ok());
}

// The warning is on as long as either pending queue has an entry. The test moves the entry from
// one queue to the other, then empties both, then covers a queue filled beforehand and a store
// that closes.
TEST_F(HomeTest, PendingWarningFollowsBothStores)
{
    HomeLarge *home = showHome();
    EXPECT_FALSE(home->isPendingWarningShown());

    TakenExam attempt;
    attempt.examId = QStringLiteral("e1");
    attempt.examName = QStringLiteral("Algebra");
    Store *objective = pending(UserStore::PendingObjSubmissions);
    Store *full = pending(UserStore::PendingFullSubmissions);
    ASSERT_TRUE(objective && full);

    // Stores tell their listeners on a later turn of the event loop.
    full->put(StoreKey(QStringLiteral("e1")), StoreValue::fromRecord(attempt));
    EXPECT_TRUE(QTest::qWaitFor([home] { return home->isPendingWarningShown(); }, 5000));
    // The second queue is filled before the first is emptied, so there is no moment without an
    // entry and the warning must stay.
    objective->put(StoreKey(QStringLiteral("e2")), StoreValue::fromRecord(attempt));
    full->deleteKey(StoreKey(QStringLiteral("e1")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(home->isPendingWarningShown()); // one store still holds an entry
    objective->deleteKey(StoreKey(QStringLiteral("e2")));
    EXPECT_TRUE(QTest::qWaitFor([home] { return !home->isPendingWarningShown(); }, 5000));

    // A queue that exists before the screen is shown is warned about at once.
    objective->put(StoreKey(QStringLiteral("e3")), StoreValue::fromRecord(attempt));
    // No wait here: a dashboard that opens on a filled queue must show the warning as soon as
    // showHome() returns.
    home = showHome();
    EXPECT_TRUE(home->isPendingWarningShown());
    EXPECT_TRUE(QCoro::waitFor(objective->flush()).ok());

    // Closing the store (as at sign-out) takes the warning away.
    m_local->close(currentStoreName(UserStore::PendingObjSubmissions));
    ASSERT_TRUE(QTest::qWaitFor([home] { return !home->isPendingWarningShown(); }, 5000));
}

// ---- Avatar ---------------------------------------------------------------------------------

TEST_F(HomeTest, AvatarShowsTheInitialOfTheSignedInAddress)
{
    // Checked before a backend client is set. Each later change needs a new showHome() to be seen
    // here.
    EXPECT_EQ(showHome()->avatarText(), QStringLiteral("?")); // no backend user

    FakeBackendClient client;
    client.addAccount(QStringLiteral("zoe@school.example"), QStringLiteral("pw-123456"));
    QCoro::waitFor(client.signInWithPassword(QStringLiteral("zoe@school.example"),
                                             QStringLiteral("pw-123456")));
    setAppBackendClient(&client);
    EXPECT_EQ(showHome()->avatarText(), QStringLiteral("Z"));
    // The client is local to this test, so the shared pointer to it is cleared before it goes out
    // of scope.
    setAppBackendClient(nullptr);

    EXPECT_EQ(HomeLarge::getInitial(QString()), QStringLiteral("?"));
    // Upper-casing goes beyond ASCII. The next check uses a character that takes two UTF-16 units
    // in a QString; cutting after the first unit would leave half a character.
    EXPECT_EQ(HomeLarge::getInitial(QStringLiteral("émile@x")), QStringLiteral("É"));
    EXPECT_EQ(HomeLarge::getInitial(QStringLiteral("\U0001D4B6bc")),
              QStringLiteral("\U0001D4B6")); // a character outside the first plane stays whole
}

// ---- Options menu ---------------------------------------------------------------------------

TEST_F(HomeTest, MenuEntriesOpenTheirPagesAfterTheMenuHasClosed)
{
    // The student's menu has no recycle bin, so this runs as teacher.
    setRole(QStringLiteral("teacher"));
    HomeLarge *home = showHome();

    const std::pair<QString, QString> entries[] = {
        {QStringLiteral("Send Feedback"), QStringLiteral("FeedbackPage")},
        {QStringLiteral("Recycle Bin"), QStringLiteral("RecycleBinPage")},
    };
    for (const auto &[text, page] : entries) {
        home->openOptionsMenu();
        // A guarded pointer, because the menu may be deleted when it closes; a deleted menu and a
        // hidden one both count as closed below.
        QPointer<QMenu> menu = home->optionsMenu();
        ASSERT_NE(menu, nullptr);
        // trigger() runs the entry's handler before it returns, yet the page must not be open by
        // then. It is pushed on a later turn, once the menu is out of the way.
        menuAction(menu, text)->trigger();
        EXPECT_EQ(m_navigator.depth(), 1) << "navigation waits for the end of the frame";
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_navigator.depth() == 2; }, 5000));
        EXPECT_TRUE(menu.isNull() || !menu->isVisible());
        EXPECT_EQ(routeClasses().constLast(), page);
        m_navigator.popUntil(QStringLiteral("/"));
    }
}

// The server still names the running version 1.5.0. The silent check says nothing about that,
// whereas the one asked for by the user has to answer.
TEST_F(HomeTest, ManualCheckFromTheMenuReportsUpToDate)
{
    HomeLarge *home = showHome();
    home->openOptionsMenu();
    menuAction(home->optionsMenu(), QStringLiteral("Check for Updates"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_messages.isEmpty(); }, 10000));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("You're already on the latest version.")});
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_EQ(m_server.requestCount(), 2); // the silent check, then the manual one
}

// ---- Silent update check --------------------------------------------------------------------

TEST_F(HomeTest, NewerVersionMarksTheOptionsAndOffersTheUpdateOnce)
{
    // Served before showHome(), so the dashboard's own check sees 1.6.0 against the running 1.5.0,
    // with an https address that allows an offer.
    serveManifest(manifestOf(QStringLiteral("1.6.0"), QStringLiteral("https://u.example/t.dmg")));
    HomeLarge *home = showHome();
    EXPECT_TRUE(home->isUpdateAvailable());
    EXPECT_EQ(home->updateAddress(),
              std::optional<QString>(QStringLiteral("https://u.example/t.dmg")));

    ASSERT_TRUE(QTest::qWaitFor([this] { return m_navigator.depth() == 2; }, 5000));
    // Leaves time for a second offer to turn up; the depth has to stay at 2, the dashboard and one
    // dialog.
    QTest::qWait(50);
    ASSERT_EQ(m_navigator.depth(), 2);
    auto *offer = qobject_cast<UpdateMessageDialog *>(m_navigator.currentWidget());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->lines().value(0), QStringLiteral("Version 1.6.0 is available."));

    // The badge in the menu is independent of the offer, which is still open at this point.
    home->openOptionsMenu();
    EXPECT_NE(home->optionsMenu()->findChild<QWidget *>(QStringLiteral("menuUpdateBadge")),
              nullptr);
}

struct QuietCase
{
    const char *name;
    int status;
    QByteArray body;
    // Whether the dashboard must still mark an update, even though it stays silent.
    bool available;
};

class SilentHome : public HomeTest, public ::testing::WithParamInterface<QuietCase>
{};

// The short wait gives an unwanted dialog or message the chance to appear. The badge must be there
// exactly when an update is marked.
TEST_P(SilentHome, ShowsNoDialogAndNoMessage)
{
    serveManifest(GetParam().body, GetParam().status);
    HomeLarge *home = showHome();
    QTest::qWait(50);
    EXPECT_EQ(home->isUpdateAvailable(), GetParam().available);
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_TRUE(m_messages.isEmpty());
    home->openOptionsMenu();
    EXPECT_EQ(home->optionsMenu()->findChild<QWidget *>(QStringLiteral("menuUpdateBadge")) !=
                  nullptr,
              GetParam().available);
}

// Two kinds of silence: a check that fails marks nothing, while a newer version that cannot be
// offered still sets the badge. "v1.6.0" belongs to the first kind, as its leading letter makes it
// no valid version.
INSTANTIATE_TEST_SUITE_P(
    Table, SilentHome,
    ::testing::Values(QuietCase{"BadVersion", 200, manifestOf("v1.6.0"), false},
                      QuietCase{"NotJson", 200, "oops", false},
                      QuietCase{"ServerError", 500, "", false},
                      // The badge is set, but an offer needs an https download address.
                      QuietCase{"NewerWithoutAddress", 200, manifestOf("1.6.0"), true},
                      QuietCase{"NewerOverPlainHttp", 200,
                                manifestOf("1.6.0", "http://u.example/t.dmg"), true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
