// Closing the window (its close button, Alt+F4) while a screen holds typed work or while work
// runs. A screen with unsaved edits asks as its back arrow asks, and "Cancel" (or "Stay") keeps
// the window open with the edits, or keeps the edits as its back arrow keeps them; a close during
// an upload, a submission, a marking save or a store write shows "Finishing…", and the window
// closes once that work is complete.

#include "../essay_answering/essay_fixture.h"
#include "backend_relay.h"
#include "ui_test_support.h"

#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "controls/credentials_upload_form.h"
#include "controls/custom_text_field.h"
#include "db_services/unawaited_write.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_only.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "lists/upload_exam_page.h"
#include "marking/marking_row.h"
#include "providers/rich_text_field.h"
#include "routes.h"
#include "services/assignment_keeper.h"
#include "supabase_service/backend_access.h"
#include "window_close_guard.h"

#include "backend/backend_client_fake.h"
#include "core/running_work.h"
#include "core/timed_latch.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "window/window_manager_fake.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The application's backend over a network that holds the requests chosen by hold (none unless
// set) until release(); everything else reaches the server, here the inner client, at once.
class HeldNetwork final : public BackendRelay
{
public:
    using BackendRelay::BackendRelay;

    std::function<bool(const Query &)> hold;
    int held() const { return int(m_gates.size()); }
    void release()
    {
        hold = {};
        const auto gates = std::exchange(m_gates, {});
        for (TimedLatch *gate : gates) {
            gate->open();
        }
    }

    QCoro::Task<QueryResult> execute(Query query) override
    {
        if (hold && hold(query)) {
            TimedLatch gate;
            m_gates.push_back(&gate);
            QCoro::Task<bool> waiting = gate.wait();
            co_await std::move(waiting);
        }
        QueryResult result = co_await server().execute(std::move(query));
        co_return result;
    }

private:
    std::vector<TimedLatch *> m_gates;
};

bool isInsertInto(const Query &query, const QString &table)
{
    return query.method() == Query::Method::Insert && query.table() == table;
}

// A teacher (and student) signed in to a server that takes every upload, submission and marking,
// with the window's close guard over the navigator.
class WindowClosing : public WalkersTest
{
protected:
    void SetUp() override
    {
        WalkersTest::SetUp();
        m_navigator->setRoutes(appRoutes());
        m_userId = m_server.addAccount(u"t@example.org"_s, u"password"_s);
        ASSERT_TRUE(QCoro::waitFor(m_server.signInWithPassword(u"t@example.org"_s, u"password"_s)));
        m_server.setHandler([this](const Query &query) { return answer(query); });
        setAppBackendClient(&m_network);
        ASSERT_TRUE(signIn(m_userId).ok());
        m_guard = std::make_unique<WindowCloseGuard>(m_navigator.get(), &m_window);
    }

    void TearDown() override
    {
        m_network.release();
        EXPECT_TRUE(processUntil([] { return RunningWork::instance().isIdle(); }));
        m_guard.reset();
        closeAll();
        setAppBackendClient(nullptr);
        WalkersTest::TearDown();
    }

    // What the server answers: every upload gets an id, every submission and marking is taken.
    QueryResult answer(const Query &query)
    {
        m_requests << query.table() + u" "_s + QString::number(int(query.method()));
        switch (query.method()) {
        case Query::Method::Insert:
            return QueryResult(QueryResponse{QJsonObject{{u"id"_s, u"srv-1"_s}}, {}, {}});
        case Query::Method::Update:
            return QueryResult(QueryResponse{{}, 1, {}});
        case Query::Method::Rpc:
            return QueryResult(QueryResponse{true, {}, {}});
        case Query::Method::Select:
            return QueryResult(QueryResponse{query.cardinality() == Query::Cardinality::Many
                                                 ? QJsonValue(QJsonArray())
                                                 : QJsonValue(QJsonValue::Null),
                                             {},
                                             {}});
        case Query::Method::Delete:
            break;
        }
        return QueryResult(QueryResponse{});
    }

    // The close button of the window, and the answers that follow on the event loop.
    void pressClose()
    {
        m_window.simulateCloseRequest();
        settle();
    }

    static QAbstractButton *buttonLabelled(QWidget *root, const QString &label)
    {
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
            if (button->text() == label && button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }
    static QStringList textsOf(QWidget *root)
    {
        QStringList texts;
        for (const QLabel *label : root->findChildren<QLabel *>()) {
            texts << label->text();
        }
        return texts;
    }
    bool finishingShows() const
    {
        return top() && textsOf(top()).contains(WindowCloseGuard::finishingText);
    }

    // The navigation dialog that a question editor opens shortly after it is first shown,
    // waited for and closed.
    void closeNavigation()
    {
        ASSERT_TRUE(
            processUntil([this] { return top() && top()->objectName() == u"navigationDialog"_s; }));
        m_navigator->removeRoute(top());
        settle();
    }

    template<class T> static void put(UserStore which, const QString &key, const T &record)
    {
        Store *store = lookupUserStore<T>(which);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(QCoro::waitFor(store->put(StoreKey(key), StoreValue::fromRecord(record))).ok());
    }
    template<class T> static std::optional<T> get(UserStore which, const QString &key)
    {
        Store *store = lookupUserStore<T>(which);
        return store ? store->getAs<T>(StoreKey(key)) : std::nullopt;
    }

    FakeBackendClient m_server;
    HeldNetwork m_network{m_server};
    QString m_userId;
    QStringList m_requests;
    FakeWindowManager m_window;
    std::unique_ptr<WindowCloseGuard> m_guard;
};

// ---- screens holding typed work --------------------------------------------------------------

const QString kTyped = u"Typedwork"_s;
const QString kAssignmentId = u"as-1"_s;

Exam madeExam()
{
    Exam exam;
    exam.name = u"Physics"_s;
    exam.duration = 60;
    exam.createdAt = *DateTime::fromLocal(2025, 3, 1, 8, 0);
    exam.startDate = *DateTime::fromLocal(2025, 3, 9, 9, 0);
    exam.latestTime = *DateTime::fromLocal(2025, 3, 9, 9, 30);
    exam.objResult = *DateTime::fromLocal(2025, 3, 10, 9, 0);
    exam.pin = u"12345678"_s;
    exam.type = u"madebyuser"_s;
    Question question;
    question.type = u"normal"_s;
    question.question = doc(QString());
    question.correctanswer = u"F"_s;
    exam.questions = {question};
    return exam;
}

Exam madeEssayExam()
{
    Exam exam = madeExam();
    exam.questions.clear();
    exam.hasEssay = true;
    exam.essay = Essay{u"Physics Essay"_s,
                       {EssayQuestion{std::nullopt, doc(QString()), std::nullopt, false, 5}},
                       40,
                       u"Answer all"_s};
    return exam;
}

Assignment madeAssignment(const QString &type)
{
    Assignment assignment;
    assignment.name = u"Vectors"_s;
    assignment.instruction = u"Show working"_s;
    assignment.type = type;
    assignment.dueDate = *DateTime::fromLocal(2025, 3, 20, 17, 0);
    if (type == u"essay"_s) {
        assignment.essayQuestions = QList<AssignmentQuestion>{
            AssignmentQuestion{QString(), doc(QString()), std::nullopt, false, 5}};
    } else {
        ObjAssignmentQuestion question;
        question.type = u"normal"_s;
        question.question = doc(QString());
        question.correctAnswer = u"F"_s;
        assignment.objectiveQuestions = QList<ObjAssignmentQuestion>{question};
    }
    return assignment;
}

enum class Screen {
    CreateExam,
    CreateEssayOnlyExam,
    CreateEssaySection,
    CreateAssignment,
    AssignmentAnswerEditor,
    ObjectiveQuestionEditor,
    EssayQuestionEditor,
    ObjectiveAssignmentEditor,
    EssayAssignmentEditor,
};

struct ScreenCase
{
    const char *name;
    Screen screen;
    // The question of a screen whose back arrow asks, with its buttons that stay and leave;
    // empty for a screen whose back arrow keeps the edits (it asks nothing).
    QString question;
    QString stay;
    QString leave;
};

void PrintTo(const ScreenCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScreensWithTypedWork : public WindowClosing, public testing::WithParamInterface<ScreenCase>
{
protected:
    // Opens the screen over the first one and types kTyped into its first field.
    QWidget *openAndType(Screen screen)
    {
        QWidget *page = nullptr;
        switch (screen) {
        case Screen::CreateExam:
            page = push(new CreateExamLarge);
            break;
        case Screen::CreateEssayOnlyExam:
            page = push(new CreateEssayOnly);
            break;
        case Screen::CreateEssaySection:
            page = push(new CreateEssayLarge(madeExam()));
            break;
        case Screen::CreateAssignment:
            page = push(new CreateAssignment);
            break;
        case Screen::AssignmentAnswerEditor:
            put(UserStore::DAssignments, kAssignmentId,
                essayAssignment(kAssignmentId, {essayAnswer(essayQuestion(u"Name a bond."_s))}));
            page = push(new TakeNormalAssLargePage(0, kAssignmentId));
            break;
        case Screen::ObjectiveQuestionEditor:
            put(UserStore::Exams, u"Physics"_s, madeExam());
            page = push(new CreateQuestionsLarge(madeExam()));
            break;
        case Screen::EssayQuestionEditor:
            put(UserStore::Exams, u"Physics"_s, madeEssayExam());
            page = push(new CreateEssayQuestionsLarge(madeEssayExam()));
            break;
        case Screen::ObjectiveAssignmentEditor:
            put(UserStore::Assignments, u"Vectors"_s, madeAssignment(u"objective"_s));
            page = push(new CreateObjAssignmentQuestions(madeAssignment(u"objective"_s)));
            break;
        case Screen::EssayAssignmentEditor:
            put(UserStore::Assignments, u"Vectors"_s, madeAssignment(u"essay"_s));
            page = push(new CreateAssignmentQuestions(madeAssignment(u"essay"_s)));
            break;
        }
        if (opensNavigation(screen)) {
            closeNavigation();
        }
        settle();
        QWidget *field = typingField(page);
        EXPECT_NE(field, nullptr);
        if (field) {
            field->setFocus();
            QTest::keyClicks(field, kTyped);
        }
        settle();
        return page;
    }

    static bool opensNavigation(Screen screen)
    {
        return screen == Screen::ObjectiveQuestionEditor || screen == Screen::EssayQuestionEditor ||
               screen == Screen::ObjectiveAssignmentEditor ||
               screen == Screen::EssayAssignmentEditor;
    }

    // Where the typed work shows: the first rich-text field of an editor, else the first text
    // field of a form (the essay section's instructions).
    static QWidget *typingField(QWidget *page)
    {
        if (auto *rich = page->findChild<CustomQuillField *>()) {
            return rich->editor();
        }
        if (auto *answer = qobject_cast<TakeNormalAssLargePage *>(page)) {
            return answer->editor();
        }
        if (auto *form = page->findChild<CustomTextField *>()) {
            return form->editor();
        }
        return page->findChild<QPlainTextEdit *>(u"instructions"_s);
    }
    static QString shownText(QWidget *page)
    {
        QWidget *field = typingField(page);
        if (auto *plain = qobject_cast<QPlainTextEdit *>(field)) {
            return plain->toPlainText();
        }
        if (auto *rich = qobject_cast<richtext::Editor *>(field)) {
            return rich->controller()->plainText();
        }
        return {};
    }

    // The first question of the record an editor keeps, as stored.
    static QString storedText(Screen screen)
    {
        switch (screen) {
        case Screen::ObjectiveQuestionEditor:
            if (const auto exam = get<Exam>(UserStore::Exams, u"Physics"_s)) {
                return exam->questions.value(0).question;
            }
            break;
        case Screen::EssayQuestionEditor:
            if (const auto exam = get<Exam>(UserStore::Exams, u"Physics"_s); exam && exam->essay) {
                return exam->essay->questions.value(0).question;
            }
            break;
        case Screen::ObjectiveAssignmentEditor:
            if (const auto kept = get<Assignment>(UserStore::Assignments, u"Vectors"_s);
                kept && kept->objectiveQuestions) {
                return kept->objectiveQuestions->value(0).question;
            }
            break;
        case Screen::EssayAssignmentEditor:
            if (const auto kept = get<Assignment>(UserStore::Assignments, u"Vectors"_s);
                kept && kept->essayQuestions) {
                return kept->essayQuestions->value(0).question;
            }
            break;
        default:
            break;
        }
        return {};
    }
};

// A screen whose back arrow asks: closing the window asks the same, "Cancel" (or "Stay") keeps
// the window open with the screen and what was typed, and a second close that leaves closes the
// window. A screen whose back arrow keeps its edits asks nothing: it stores them, and the window
// closes once the write is done.
TEST_P(ScreensWithTypedWork, ClosingTheWindowDoesWhatTheBackArrowDoes)
{
    const ScreenCase &c = GetParam();
    QWidget *page = openAndType(c.screen);
    ASSERT_EQ(top(), page);
    ASSERT_TRUE(shownText(page).contains(kTyped));

    pressClose();
    if (c.question.isEmpty()) {
        ASSERT_TRUE(processUntil([this] { return m_window.isClosed(); }));
        EXPECT_TRUE(storedText(c.screen).contains(kTyped)) << storedText(c.screen).toStdString();
        EXPECT_TRUE(RunningWork::instance().isIdle());
        return;
    }

    EXPECT_FALSE(m_window.isClosed());
    ASSERT_NE(top(), page);
    EXPECT_TRUE(textsOf(top()).contains(c.question)) << textsOf(top()).join(u" | "_s).toStdString();
    pressClose(); // asked already: nothing more
    QAbstractButton *stay = buttonLabelled(top(), c.stay);
    ASSERT_NE(stay, nullptr);
    stay->click();
    settle();
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(m_window.isClosed());
    EXPECT_TRUE(shownText(page).contains(kTyped));

    pressClose();
    QAbstractButton *leave = buttonLabelled(top(), c.leave);
    ASSERT_NE(leave, nullptr);
    leave->click();
    ASSERT_TRUE(processUntil([this] { return m_window.isClosed(); }));
}

INSTANTIATE_TEST_SUITE_P(
    EveryScreen, ScreensWithTypedWork,
    testing::Values(
        ScreenCase{"CreateExam", Screen::CreateExam, u"Leaving will discard all changes."_s,
                   u"Cancel"_s, u"OK"_s},
        ScreenCase{"CreateEssayOnlyExam", Screen::CreateEssayOnlyExam,
                   u"Leaving will discard all changes"_s, u"Cancel"_s, u"OK"_s},
        ScreenCase{"CreateEssaySection", Screen::CreateEssaySection,
                   u"Leaving will discard all changes."_s, u"Cancel"_s, u"OK"_s},
        ScreenCase{"CreateAssignment", Screen::CreateAssignment,
                   u"Leaving will discard all changes"_s, u"Cancel"_s, u"OK"_s},
        ScreenCase{"AssignmentAnswerEditor", Screen::AssignmentAnswerEditor,
                   u"Leave Without Saving?"_s, u"Stay"_s, u"Leave Anyway"_s},
        ScreenCase{"ObjectiveQuestionEditor", Screen::ObjectiveQuestionEditor, {}, {}, {}},
        ScreenCase{"EssayQuestionEditor", Screen::EssayQuestionEditor, {}, {}, {}},
        ScreenCase{"ObjectiveAssignmentEditor", Screen::ObjectiveAssignmentEditor, {}, {}, {}},
        ScreenCase{"EssayAssignmentEditor", Screen::EssayAssignmentEditor, {}, {}, {}}),
    [](const testing::TestParamInfo<ScreenCase> &info) { return std::string(info.param.name); });

// ---- work that runs when the window is closed ------------------------------------------------

enum class Work { Upload, Submission, MarkingSave, StoreWrite };

struct WorkCase
{
    const char *name;
    Work work;
};

void PrintTo(const WorkCase &c, std::ostream *os)
{
    *os << c.name;
}

class RunningWorkAtClose : public WindowClosing, public testing::WithParamInterface<WorkCase>
{
protected:
    // An exam of My Exams on its upload page, "Upload Exam" confirmed.
    void startUpload()
    {
        Exam exam = madeExam();
        exam.startDate = DateTime::now().addSecs(86400);
        exam.latestTime = exam.startDate.addSecs(600);
        put(UserStore::Exams, exam.name, exam);
        auto *page = push(new UploadExamPage(exam));
        page->form()->uploadButton()->click();
        ASSERT_TRUE(processUntil([this] { return top()->objectName() == u"confirmDialog"_s; }));
        top()->findChild<QAbstractButton *>(u"confirm"_s)->click();
    }
};

// The work is held on its way; closing the window then shows "Finishing…" and the window stays
// until the work is complete, then closes by itself.
TEST_P(RunningWorkAtClose, TheWindowClosesOnceTheWorkIsComplete)
{
    const Work work = GetParam().work;
    std::optional<QCoro::Task<MarkingSave>> markingSave;
    std::optional<QCoro::Task<OperationResult<>>> submission;
    std::optional<QCoro::Task<StoreResult>> storeWrite;
    Store *made = lookupUserStore<Exam>(UserStore::Exams);
    ASSERT_NE(made, nullptr);
    switch (work) {
    case Work::Upload:
        m_network.hold = [](const Query &q) {
            return isInsertInto(q, u"exams"_s);
        };
        startUpload();
        break;
    case Work::Submission: {
        m_network.hold = [](const Query &q) {
            return isInsertInto(q, u"assignment_submissions"_s);
        };
        put(UserStore::DAssignments, kAssignmentId,
            essayAssignment(kAssignmentId, {essayAnswer(essayQuestion(u"Name a bond."_s))}));
        // The keeper of the page that sent it goes at once: the send runs on.
        submission = AssignmentKeeper().submit(kAssignmentId, false);
        break;
    }
    case Work::MarkingSave:
        m_network.hold = [](const Query &q) {
            return q.method() == Query::Method::Update;
        };
        markingSave =
            storeMarking(SubmissionRow{&examMarkingKind(), u"e-1"_s, u"s-1"_s}, Marking{}, false);
        break;
    case Work::StoreWrite:
        made->setSlowDiskForTesting(300ms);
        storeWrite = made->put(StoreKey(u"Kept"_s), StoreValue::fromRecord(madeExam()));
        break;
    }
    if (work != Work::StoreWrite) {
        ASSERT_TRUE(processUntil([this] { return m_network.held() == 1; }));
    }

    pressClose();
    EXPECT_FALSE(m_window.isClosed());
    EXPECT_TRUE(finishingShows()) << textsOf(top()).join(u" | "_s).toStdString();
    pressClose(); // a second press changes nothing
    EXPECT_FALSE(m_window.isClosed());

    m_network.release();
    ASSERT_TRUE(processUntil([this] { return m_window.isClosed(); }));
    EXPECT_TRUE(RunningWork::instance().isIdle());
    switch (work) {
    case Work::Upload: {
        // Online, and out of My Exams into the recycle bin with its server id.
        EXPECT_FALSE(made->containsKey(StoreKey(u"Physics"_s)));
        const auto binned = get<RecycledExam>(UserStore::RecycleExamBin, u"Physics"_s);
        ASSERT_TRUE(binned.has_value());
        EXPECT_EQ(binned->exam.id, u"srv-1"_s);
        break;
    }
    case Work::Submission:
        EXPECT_TRUE(QCoro::waitFor(std::move(*submission)).success);
        EXPECT_TRUE(get<AnsweredAssignment>(UserStore::TakenAssignments, kAssignmentId));
        EXPECT_FALSE(get<AnsweredAssignment>(UserStore::DAssignments, kAssignmentId));
        break;
    case Work::MarkingSave:
        EXPECT_TRUE(QCoro::waitFor(std::move(*markingSave)).ok);
        break;
    case Work::StoreWrite:
        EXPECT_TRUE(QCoro::waitFor(std::move(*storeWrite)).ok());
        made->setSlowDiskForTesting(0ms);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RunningWorkAtClose,
                         testing::Values(WorkCase{"Upload", Work::Upload},
                                         WorkCase{"Submission", Work::Submission},
                                         WorkCase{"MarkingSave", Work::MarkingSave},
                                         WorkCase{"StoreWrite", Work::StoreWrite}),
                         [](const testing::TestParamInfo<WorkCase> &info) {
                             return std::string(info.param.name);
                         });

// An upload whose page is left while it runs still takes the exam out of My Exams once it is
// online: an exam is never both online and among the made ones.
TEST_F(RunningWorkAtClose, AnUploadWhosePageWasLeftStillLeavesMyExams)
{
    m_network.hold = [](const Query &q) {
        return isInsertInto(q, u"exams"_s);
    };
    startUpload();
    ASSERT_TRUE(processUntil([this] { return m_network.held() == 1; }));
    closeAll();
    m_network.release();
    ASSERT_TRUE(processUntil([] { return RunningWork::instance().isIdle(); }));
    EXPECT_FALSE(get<Exam>(UserStore::Exams, u"Physics"_s).has_value());
    const auto binned = get<RecycledExam>(UserStore::RecycleExamBin, u"Physics"_s);
    ASSERT_TRUE(binned.has_value());
    EXPECT_EQ(binned->exam.id, u"srv-1"_s);
}

} // namespace
