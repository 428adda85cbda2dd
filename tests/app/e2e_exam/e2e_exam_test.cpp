// One exam end to end on the local server, the application's client signing in as a teacher and
// as a student in turn, each with their own stores: the teacher uploads it from My Exams, the
// student retrieves it, starts it from the downloaded list, answers and submits it; the teacher
// finds the submission, marks the essay and releases the marking; the student reads the score
// and the feedback.

#include "../taking_flow/taking_flow_fixture.h"

#include "controls/auth_fields.h"
#include "controls/credentials_upload_form.h"
#include "controls/general_comment_field.h"
#include "controls/retrieval_form.h"
#include "lists/mytests.h"
#include "lists/retrieve_exam_page.h"
#include "lists/student_exam_tile.h"
#include "lists/takentests.h"
#include "lists/upload_exam_page.h"
#include "lists/uploaded_exams_page.h"
#include "lists/view_submissions_page.h"
#include "marking/mark_essay.h"
#include "marking/mark_essay_list.h"
#include "marking/view_marked_essay.h"
#include "marking/view_marked_essay_list.h"
#include "utils/access_credentials.h"

#include "richtext/controller.h"

#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ExamEndToEnd : public TeacherAndStudentTest
{
protected:
    void press(QWidget *in, const QString &name)
    {
        auto *button = in ? in->findChild<QAbstractButton *>(name) : nullptr;
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
    }

    SnackCapture m_snacks;
};

TEST_F(ExamEndToEnd, FromTheTeachersUploadToTheStudentsFeedback)
{
    // 1. The teacher uploads a complete exam from My Exams: a section and two questions, an
    // essay part of two questions, starting 65 minutes ahead, results released inside its
    // window.
    signInTeacher();
    m_teacherStores->store<Exam>(UserStore::Exams);
    m_teacherStores->store<RecycledExam>(UserStore::RecycleExamBin);
    Exam made = withEssay(objectiveExam(u"Forces"_s), {u"Explain inertia."_s, u"Define work."_s});
    made.questions = {sectionHeader(u"Mechanics"_s), normalQuestion(u"q1"_s, u"A"_s),
                      normalQuestion(u"q2"_s, u"B"_s)};
    made.id.reset();
    made.type = u"madebyuser"_s;
    made.isComplete = true;
    made.pin = pin;
    made.startDate = DateTime::now().addSecs(65 * 60);
    made.latestTime = made.startDate.addSecs(60 * 60);
    made.objResult = made.startDate.addSecs(30 * 60);
    m_teacherStores->put(UserStore::Exams, made.name, made);

    auto *mine = new Mytests([] { return DateTime::now(); }, m_timers.factory());
    m_navigator.push(mine, Routes::myTests);
    ManualTimers::settle();
    mine->upload(made);
    auto *upload = waitFor<UploadExamPage>(10000);
    ASSERT_NE(upload, nullptr);
    const AccessCredentials credentials = upload->form()->credentials().value();
    upload->form()->uploadButton()->click();
    // The confirmation opens once the teacher's uploaded exams have been looked through for one
    // of the same name.
    ASSERT_TRUE(processUntil([&] { return dialogNamed(u"confirmDialog"_s) != nullptr; }, 10000));
    press(dialogNamed(u"confirmDialog"_s), u"confirm"_s);
    QPointer<UploadExamPage> uploading(upload);
    ASSERT_TRUE(processUntil([&] { return !uploading || !Navigator::isOpen(uploading); }, 20000));
    const QString id = m_pg->scalar(u"select id::text from public.exams where access_key = $1"_s,
                                    {credentials.accessKey});
    ASSERT_FALSE(id.isEmpty());
    // The uploaded exam leaves My Exams for the recycle bin.
    EXPECT_FALSE(m_teacherStores->store<Exam>(UserStore::Exams)->containsKey(made.name));
    EXPECT_TRUE(
        m_teacherStores->store<RecycledExam>(UserStore::RecycleExamBin)->containsKey(made.name));

    // 2. The student retrieves it with the key and password, and takes it once it has begun.
    signInStudent();
    auto *retrieval = new RetrieveExamPage;
    m_navigator.push(retrieval, Routes::retrieveExam);
    ManualTimers::settle();
    retrieval->form()->keyField()->lineEdit()->setText(credentials.accessKey);
    retrieval->form()->passwordField()->lineEdit()->setText(credentials.accessPassword);
    retrieval->form()->button()->click();
    QPointer<RetrieveExamPage> retrieving(retrieval);
    ASSERT_TRUE(processUntil([&] { return !retrieving || !Navigator::isOpen(retrieving); }, 20000));
    EXPECT_TRUE(m_snacks.messages().contains(u"✅ Exam downloaded successfully"_s));
    const std::optional<Exam> exam = downloaded(id);
    ASSERT_TRUE(exam);
    m_pg->exec(u"update public.exams set start_date = now() - interval '2 hours', "
               "obj_result = now() - interval '1 hour' where id = $1"_s,
               {id});
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();

    startFromList(*exam);
    Taketest *runner = current<Taketest>();
    ASSERT_NE(runner, nullptr);
    QTest::keyClick(runner->view(), Qt::Key_Right); // past the section
    QTest::keyClick(runner->view(), Qt::Key_A);     // q1: right
    QTest::keyClick(runner->view(), Qt::Key_Right);
    ManualTimers::settle();
    QTest::mouseClick(runner->view()->optionRow(2), Qt::LeftButton); // q2: wrong
    ManualTimers::settle();
    static_cast<QAbstractButton *>(runner->view()->doneButton())->click();
    TakeEssayPageLarge *essay = overview();
    ASSERT_NE(essay, nullptr);
    writeAnswer(essay, 0, u"A body keeps its state of motion"_s);
    writeAnswer(essay, 1, u"Force times distance"_s);
    submitEssay(essay);
    ASSERT_NE(waitFor<SubmitLarge>(), nullptr);
    ASSERT_TRUE(holds(UserStore::TakenExams, id));

    // 3. The teacher finds the submission and marks the first essay answer.
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();
    becomeTeacher();
    auto *uploaded = new UploadedExamsPage([] { return DateTime::now(); }, m_timers.factory());
    m_navigator.push(uploaded);
    QCoro::waitFor(uploaded->refresh());
    const QList<Exam> listed = uploaded->loadedExams();
    const auto found =
        std::find_if(listed.begin(), listed.end(), [&](const Exam &e) { return e.id == id; });
    ASSERT_NE(found, listed.end());
    uploaded->viewSubmissions(*found);
    auto *submissions = waitFor<ViewSubmissionsPage>(10000);
    ASSERT_NE(submissions, nullptr);
    ASSERT_TRUE(processUntil([&] { return !submissions->isLoading(); }, 20000));
    ASSERT_EQ(submissions->tiles().size(), 1);
    StudentExamTile *tile = submissions->tiles().first();
    EXPECT_EQ(tile->chipText(), u"Score: 1/2 (50.0%)"_s);

    tile->markButton()->click();
    auto *marking = waitFor<MarkEssayList>(10000);
    ASSERT_NE(marking, nullptr);
    ASSERT_TRUE(processUntil([&] { return !marking->isLoading(); }, 20000));
    marking->markEssay(0);
    auto *first = waitFor<MarkEssay>(10000);
    ASSERT_NE(first, nullptr);
    first->answerController()->setSelection({2, 6}); // "body"
    first->highlightAndComment();
    QWidget *comment = dialogNamed(u"addCommentDialog"_s);
    ASSERT_NE(comment, nullptr);
    QTest::keyClicks(comment->findChild<QPlainTextEdit *>(u"commentField"_s), u"Precise"_s);
    press(comment, u"colour_green"_s); // "Good"
    press(comment, u"add"_s);
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    ManualTimers::settle();
    first->scoreField()->clear();
    QTest::keyClicks(first->scoreField(), u"7.5"_s);
    press(first, u"saveMarking"_s);
    ASSERT_TRUE(processUntil([first] { return !first->isSaving(); }, 20000));
    first->closeWithMarking();
    ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == marking; }));
    ManualTimers::settle();

    // Saved but not released: the row holds the draft, and the student's feedback shows
    // nothing of it.
    EXPECT_EQ(m_pg->scalar(u"select (marked_essay is not null and not essay_is_marked)::text "
                           "from public.submissions where exam_id = $1"_s,
                           {id}),
              u"true"_s);
    becomeStudent();
    {
        const DateTime afterRelease = made.objResult.addSecs(60);
        TakentestsSetup earlySetup;
        earlySetup.now = [afterRelease] {
            return afterRelease;
        };
        earlySetup.timers = m_timers.factory();
        auto *early = new Takentests(earlySetup);
        m_navigator.push(early, Routes::takenTests);
        ManualTimers::settle();
        ASSERT_EQ(early->filteredExams().size(), 1);
        QCoro::waitFor(early->startFeedback(early->filteredExams().first()));
        ManualTimers::settle();
        EXPECT_EQ(m_navigator.currentWidget(), early);
        EXPECT_EQ(m_snacks.lastMessage(), u"Essay not marked yet"_s);
        ASSERT_TRUE(m_navigator.maybePop());
        ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == marking; }));
    }
    becomeTeacher();
    marking->confirmAndSave();
    press(dialogNamed(u"confirmDialog"_s), u"confirm"_s);
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    ManualTimers::settle();
    ASSERT_TRUE(processUntil([marking] { return !marking->isSaving(); }, 20000));
    EXPECT_EQ(m_pg->scalar(u"select essay_is_marked::text from public.submissions "
                           "where exam_id = $1"_s,
                           {id}),
              u"true"_s);

    // 4. After the release time the student reads the score and the feedback.
    m_navigator.setRoot(new QLabel(u"home"_s));
    ManualTimers::settle();
    becomeStudent();
    const DateTime afterRelease = made.objResult.addSecs(60);
    TakentestsSetup takenSetup;
    takenSetup.now = [afterRelease] {
        return afterRelease;
    };
    takenSetup.timers = m_timers.factory();
    auto *taken = new Takentests(takenSetup);
    m_navigator.push(taken, Routes::takenTests);
    ManualTimers::settle();
    ASSERT_EQ(taken->filteredExams().size(), 1);
    auto *chip = taken->findChild<QLabel *>(u"chip"_s);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), u"Score: 1"_s);

    QCoro::waitFor(taken->startFeedback(taken->filteredExams().first()));
    auto *feedback = waitFor<ViewMarkedEssayList>(10000);
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->totalText(), u"Total Score:  7.50"_s);
    feedback->openEssay(0);
    auto *marked = waitFor<ViewMarkedEssay>(10000);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->answerController()->toJson().contains(u"Precise"_s));
}

} // namespace
