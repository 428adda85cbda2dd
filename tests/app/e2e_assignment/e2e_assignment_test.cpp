// One essay assignment end to end on the local server, the application's client signing in as a
// teacher and as a student in turn, each with their own stores: the teacher sets it up, writes
// two questions, finishes it and uploads it from My Assignments; the student retrieves it,
// answers one question, saves and submits it; the teacher opens the submission from the
// uploaded assignments, marks the answer with a highlight comment and a general comment, saves
// and releases the marking; the student's "Check Score" opens the marking.

#include "../taking_flow/taking_flow_fixture.h"

#include "assignments/assignment_lists/downloaded_assignments.h"
#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/assignment_lists/retrieve_ass.h"
#include "assignments/assignment_lists/taken_assignments.h"
#include "assignments/assignment_lists/upload_assignment_page.h"
#include "assignments/assignment_lists/uploaded_assignments_page.h"
#include "assignments/create_assigment/create_assignment.h"
#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "assignments/marking_assignment/mark_assignment.h"
#include "assignments/marking_assignment/mark_assignment_list.h"
#include "assignments/marking_assignment/view_ass_submisions.h"
#include "assignments/marking_assignment/view_marked_assignment.h"
#include "assignments/take_assignment/take_assigments.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "controls/auth_fields.h"
#include "controls/credentials_upload_form.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/general_comment_field.h"
#include "controls/lazy_card_list.h"
#include "controls/retrieval_form.h"
#include "lists/expandable_cards.h"
#include "lists/list_scaffold.h"
#include "lists/list_widgets.h"
#include "utils/access_credentials.h"

#include "richtext/controller.h"

#include <QMenu>
#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds to the two-user fixture the helpers that drive the pages as a person would, by clicking
// buttons and typing. Helpers that return a pointer give null when nothing is found, and the test
// asserts on it before going on.
class AssignmentEndToEnd : public TeacherAndStudentTest
{
protected:
    void SetUp() override
    {
        TakingFlowTest::SetUp();
        // A fatal failure or a skip in the base set-up ends only that function, so it has to be
        // checked here before the navigator is used.
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        // The answer editor's live formatting runs on stepped timers.
        RouteTable routes = m_navigator.routes();
        // The table is a local copy, so the changed route takes effect only once setRoutes hands
        // it back. The page gets its timers from m_format, which lets the test step them.
        routes.add<TakeNormalAssLargePageArguments>(
            Routes::takeNormalAssLargePage, [this](const TakeNormalAssLargePageArguments &args) {
                return new TakeNormalAssLargePage(args.questionIndex, args.assignmentId,
                                                  m_format.factory());
            });
        m_navigator.setRoutes(routes);
    }

    // Puts a plain page at the root. The test calls this before each switch from one user to the
    // other, so that the new user starts from a neutral page.
    void home()
    {
        m_navigator.setRoot(new QLabel(u"home"_s));
        ManualTimers::settle();
    }

    // Clicks the button of in named name or reading it.
    static void press(QWidget *in, const QString &name)
    {
        // The first match wins. A null parent gives an empty list and so ends in the assertion
        // below, not in a crash. A failed assertion leaves only this helper; the test itself runs
        // on.
        QAbstractButton *found = nullptr;
        for (QAbstractButton *button :
             in ? in->findChildren<QAbstractButton *>() : QList<QAbstractButton *>()) {
            if (button->objectName() == name || button->text() == name) {
                found = button;
                break;
            }
        }
        ASSERT_NE(found, nullptr) << name.toStdString();
        ASSERT_TRUE(found->isEnabled()) << name.toStdString();
        found->click();
        // Lets the work queued by the click finish before the caller looks at the page.
        ManualTimers::settle();
    }

    // Presses a button of the dialog on top once it shows.
    void pressInDialog(const QString &dialog, const QString &button)
    {
        // Assigned inside the condition, so the dialog that ended the wait is the one whose button
        // is pressed.
        QWidget *shown = nullptr;
        ASSERT_TRUE(processUntil([&] { return (shown = dialogNamed(dialog)) != nullptr; }))
            << dialog.toStdString();
        press(shown, button);
    }

    // For buttons wrapped in a CustomNormalButton: the label is on the wrapper, while the click
    // has to go to the button inside. Hidden ones with the same label are passed over.
    static void pressLabelled(QWidget *page, const QString &label)
    {
        for (auto *button : page->findChildren<CustomNormalButton *>()) {
            if (button->label() == label && button->isVisible()) {
                button->button()->click();
                ManualTimers::settle();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    }

    static ListTile *tileNamed(ListScaffold *scaffold, const QString &name)
    {
        // A position may have no tile, hence the null check before the title is read.
        for (int i = 0; i < scaffold->tileList()->count(); ++i) {
            if (scaffold->tile(i) && scaffold->tile(i)->title() == name) {
                return scaffold->tile(i);
            }
        }
        return nullptr;
    }

    // The button of the lazily built card at index, once it is built.
    static QAbstractButton *cardButton(LazyCardList *cards, int index, const QString &name)
    {
        // The card list and the card may both be missing at first, so each round looks them up
        // again. The result of the wait is ignored: after a timeout the pointer is still null,
        // which tells the caller.
        QAbstractButton *button = nullptr;
        processUntil([&] {
            QWidget *card = cards ? cards->card(index) : nullptr;
            button = card ? card->findChild<QAbstractButton *>(name) : nullptr;
            return button != nullptr;
        });
        return button;
    }

    // An expandable card opened, and the button of its body named name.
    static QAbstractButton *bodyButton(ExpandableCardList *cards, const QString &key,
                                       const QString &name)
    {
        ExpandableCard *card = cards->card(key);
        if (!card) {
            return nullptr;
        }
        // The card has to be expanded and settled before its body is searched; the body may still
        // be null after that.
        card->setExpanded(true);
        ManualTimers::settle();
        return card->body() ? card->body()->findChild<QAbstractButton *>(name) : nullptr;
    }

    // Types text at the end of the question editor's question with marks.
    static void writeQuestion(CreateAssignmentQuestions *editor, const QString &text,
                              const QString &marks)
    {
        auto *field = editor->findChild<richtext::Editor *>();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        // Length minus one places the caret in front of the document's last character, and the
        // typed text goes in there.
        editor->controller()->setCaret(editor->controller()->length() - 1);
        QTest::keyClicks(field, text);
        // Cleared first, since typed digits would otherwise join whatever score the field already
        // shows.
        editor->scoreField()->clear();
        QTest::keyClicks(editor->scoreField(), marks);
    }

    // Opens the taken assignments and presses "Check Score" on the card of id.
    TakenAssignments *checkScore(const QString &id)
    {
        // Starting from the home page gives each check a newly built list, which reads the stores
        // as they are now.
        home();
        TakenAssignmentsSetup setup;
        setup.timers = m_timers.factory();
        auto *taken = new TakenAssignments(setup);
        m_navigator.push(taken);
        ManualTimers::settle();
        EXPECT_EQ(taken->filteredAssignments().size(), 1);
        // The cards are keyed by assignment id.
        QAbstractButton *check = bodyButton(taken->cards(), id, u"checkScore"_s);
        EXPECT_NE(check, nullptr);
        if (!check) {
            return nullptr;
        }
        // The click only starts the check. Callers wait for its outcome themselves, which is a
        // message before the release and a new page after it.
        check->click();
        return taken;
    }

    // Collects the short messages shown to the user, so that the test can check them after they
    // have gone.
    SnackCapture m_snacks;
};

// The steps form one chain: each needs the rows, stores and pages left by the one before. Waits
// that depend on the server get 20 seconds, and fatal assertions stop the test where a later step
// would use a missing page.
TEST_F(AssignmentEndToEnd, FromTheTeachersSetUpToTheStudentsMarkedView)
{
    const QString name = u"Motion essays"_s;

    // 1. The teacher sets up an essay assignment, writes two questions of 5 marks and finishes.
    signInTeacher();
    // The returned stores are not needed here; the calls are made for the teacher's stores
    // themselves, before any page of the assignment flow is shown.
    m_teacherStores->store<Assignment>(UserStore::Assignments);
    m_teacherStores->store<RecycledAssignment>(UserStore::RecycleAssignmentBin);
    auto *setUp = new CreateAssignment;
    m_navigator.push(setUp);
    ManualTimers::settle();
    // The type is never chosen in this test, so it relies on essay being what a new page starts
    // with.
    EXPECT_EQ(setUp->type(), CreateAssignment::essayType);
    QTest::keyClicks(setUp->nameField()->editor(), name);
    QTest::keyClicks(setUp->instructionField()->editor(), u"Answer in full sentences."_s);
    pressLabelled(setUp, u"Create Assignment"_s);
    // Creating the assignment first shows a dialog, and the question editor is awaited only after
    // it is closed.
    pressInDialog(u"navigationDialog"_s, u"CLOSE"_s);
    auto *editor = waitFor<CreateAssignmentQuestions>(10000);
    ASSERT_NE(editor, nullptr);
    writeQuestion(editor, u"Explain inertia."_s, u"5"_s);
    press(editor, u"NEXT"_s);
    // Makes sure the editor has moved on to the second question; otherwise the next text would be
    // typed into the first one.
    ASSERT_EQ(editor->currentIndex(), 1);
    writeQuestion(editor, u"Define work."_s, u"5"_s);
    press(editor, u"FINISH"_s);
    auto *finish = waitFor<FinishAssignment>(10000);
    ASSERT_NE(finish, nullptr);
    // The list is optional, so its presence is checked before its size is read.
    ASSERT_TRUE(finish->assignment().essayQuestions);
    ASSERT_EQ(finish->assignment().essayQuestions->size(), 2);

    // 2. "Done" opens My Assignments, whose menu uploads it.
    press(finish, u"Done"_s);
    auto *mine = waitFor<MadeAssignments>(10000);
    ASSERT_NE(mine, nullptr);
    ListTile *made = tileNamed(mine->scaffold(), name);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->triggerMenu(u"Upload"_s));
    auto *upload = waitFor<UploadAssignmentPage>(10000);
    ASSERT_NE(upload, nullptr);
    ASSERT_FALSE(upload->isDisabled());
    // Copied before the upload, because the page and its form may be gone afterwards. The student
    // needs the same key and password in step 3.
    const AccessCredentials credentials = upload->form()->credentials().value();
    upload->form()->uploadButton()->click();
    pressInDialog(u"confirmDialog"_s, u"confirm"_s);
    // The page may be deleted while it is being waited for. The guarded pointer then turns null,
    // and testing it first keeps isOpen from being handed a dead page.
    QPointer<UploadAssignmentPage> uploading(upload);
    ASSERT_TRUE(processUntil([&] { return !uploading || !Navigator::isOpen(uploading); }, 20000));
    // The access key is the link between the form and the new row. The id found here identifies
    // the assignment in all later steps.
    const QString id =
        m_pg->scalar(u"select id::text from public.assignments where access_key = $1"_s,
                     {credentials.accessKey});
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(m_pg->scalar(u"select jsonb_array_length(questions)::text from public.assignments "
                           "where id = $1"_s,
                           {id}),
              u"2"_s);
    // Uploading has removed the local copy from the teacher's own assignments.
    EXPECT_FALSE(DbAssignmentService().get(name));

    // 3. The student retrieves it with the key and password from the downloaded assignments.
    home();
    signInStudent();
    // Both lists are for the student: one for assignments still to be done, the other for those
    // already submitted.
    m_student->store<AnsweredAssignment>(UserStore::DAssignments);
    m_student->store<AnsweredAssignment>(UserStore::TakenAssignments);
    DownloadedAssignmentsSetup downloadedSetup;
    downloadedSetup.timers = m_timers.factory();
    auto *downloads = new DownloadedAssignments(downloadedSetup);
    m_navigator.push(downloads);
    ManualTimers::settle();
    press(downloads, u"Download New Assignments"_s);
    auto *retrieval = waitFor<RetrieveAss>(10000);
    ASSERT_NE(retrieval, nullptr);
    retrieval->form()->keyField()->lineEdit()->setText(credentials.accessKey);
    retrieval->form()->passwordField()->lineEdit()->setText(credentials.accessPassword);
    retrieval->form()->button()->click();
    // A successful retrieval closes its page by itself, so the list coming back on top is the
    // signal to wait for.
    ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == downloads; }, 20000));
    EXPECT_TRUE(m_snacks.messages().contains(u"✅ assignment downloaded successfully"_s));
    ASSERT_EQ(downloads->filteredAssignments().size(), 1);
    // The same id as on the server, which is what ties the later submission to this assignment.
    EXPECT_EQ(downloads->filteredAssignments().first().assignmentId, id);

    // 4. The student answers the first question only, saves it, and submits.
    QAbstractButton *start = bodyButton(downloads->cards(), id, u"start"_s);
    ASSERT_NE(start, nullptr);
    start->click();
    auto *overview = waitFor<TakeAssigments>(10000);
    ASSERT_NE(overview, nullptr);
    // Both questions have an entry from the start, answered or not.
    ASSERT_EQ(overview->essayAnswers().size(), 2);
    EXPECT_TRUE(
        overview->essayAnswers().at(0).assignmentQuestion.question.contains(u"Explain inertia."_s));
    auto *cards = overview->cardList();
    ASSERT_NE(cards, nullptr);
    const QList<QAbstractButton *> answerButtons =
        cards->findChildren<QAbstractButton *>(u"essayCardSecondButton"_s);
    // Each question has its own answer button; the first belongs to the first question.
    ASSERT_EQ(answerButtons.size(), 2);
    answerButtons.first()->click();
    auto *answering = waitFor<TakeNormalAssLargePage>(10000);
    ASSERT_NE(answering, nullptr);
    answering->editor()->setFocus();
    QTest::keyClicks(answering->editor(), u"A body at rest stays at rest"_s);
    // Typing must mark the page as unsaved; otherwise the wait for isSaved below would succeed
    // without any saving.
    ASSERT_FALSE(answering->isSaved());
    answering->saveButton()->click();
    // Leaving is tried only after the save has finished, so the page has no unsaved text when it
    // is popped.
    ASSERT_TRUE(processUntil([answering] { return answering->isSaved(); }));
    ASSERT_TRUE(m_navigator.maybePop());
    ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == overview; }));
    ManualTimers::settle();
    // The overview was open underneath all along, so this shows that it takes up the saved answer
    // on return. The second question stays unanswered on purpose, to submit a partly answered
    // assignment.
    EXPECT_TRUE(overview->essayAnswers().at(0).isanswered);
    EXPECT_FALSE(overview->essayAnswers().at(1).isanswered);
    ASSERT_TRUE(m_navigator.maybePop());
    ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == downloads; }));
    ManualTimers::settle();

    ExpandableCard *card = downloads->cards()->card(id);
    ASSERT_NE(card, nullptr);
    // The menu is reached as a child of the card's header and its action is triggered directly,
    // without opening the menu on screen.
    auto *menu = card->header()->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QAction *submit = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == u"Submit") {
            submit = action;
        }
    }
    ASSERT_NE(submit, nullptr);
    submit->trigger();
    ManualTimers::settle();
    // One question is still open, and the submission goes ahead only after the student confirms it
    // in a dialog.
    ASSERT_TRUE(processUntil([this] { return m_navigator.isDialogOpen(); }));
    press(m_navigator.currentWidget(), u"Yes, Submit"_s);
    ASSERT_TRUE(processUntil([downloads] { return !downloads->isSubmitting(); }, 20000));
    EXPECT_EQ(m_snacks.lastMessage(), u"Submitted Successfully"_s);
    // Exactly one row for this student and assignment: the submission arrived, and was not sent
    // twice.
    EXPECT_EQ(m_pg->scalar(u"select count(*)::text from public.assignment_submissions "
                           "where assignment_id = $1 and submitted_by = $2"_s,
                           {id, m_studentId}),
              u"1"_s);
    // After submitting, the assignment is listed among the taken ones, which is where "Check
    // Score" looks for it.
    EXPECT_TRUE(m_student->store<AnsweredAssignment>(UserStore::TakenAssignments)->containsKey(id));
    // Nothing to see before the teacher releases a marking.
    TakenAssignments *taken = checkScore(id);
    ASSERT_NE(taken, nullptr);
    // The check has to end before the message is read, since the last message would otherwise
    // still be the one about submitting.
    ASSERT_TRUE(processUntil([taken] { return !taken->isChecking(); }, 20000));
    EXPECT_EQ(m_snacks.lastMessage(), u"Assignment not marked yet"_s);
    // No other page has opened: before the release the student stays on the list.
    EXPECT_EQ(m_navigator.currentWidget(), taken);

    // 5. The teacher opens the submission from the uploaded assignments and marks the answer.
    home();
    becomeTeacher();
    // The page takes its clock and its timers as arguments; here it gets the real time and the
    // stepped timers.
    auto *uploaded =
        new UploadedAssignmentsPage([] { return DateTime::now(); }, m_timers.factory());
    m_navigator.push(uploaded);
    ListTile *row = nullptr;
    // The list is filled from the server, so the row is looked up again until it appears.
    ASSERT_TRUE(processUntil(
        [&] { return (row = tileNamed(uploaded->scaffold(), name)) != nullptr; }, 20000));
    QTest::mouseClick(row, Qt::LeftButton);
    auto *submissions = waitFor<ViewAssSubmisions>(10000);
    ASSERT_NE(submissions, nullptr);
    EXPECT_EQ(submissions->assignmentId(), id);
    ASSERT_TRUE(processUntil([&] { return !submissions->isLoading(); }, 20000));
    ASSERT_EQ(submissions->tiles().size(), 1);
    // Kept for the end of step 5, where the same tile must show the new score.
    StudentAssignmentTile *tile = submissions->tiles().first();
    EXPECT_EQ(tile->facts().essayScoreText, u"Essay Score: Not marked"_s);
    // Two questions of 5 marks each, the unanswered one included.
    EXPECT_EQ(tile->facts().marksAvailable, 10.0);

    tile->markButton()->click();
    auto *marking = waitFor<MarkAssignmentList>(10000);
    ASSERT_NE(marking, nullptr);
    ASSERT_TRUE(processUntil([&] { return !marking->isLoading(); }, 20000));
    ASSERT_FALSE(marking->loadFailed());
    // The marking sheet also lists the question that the student left unanswered.
    ASSERT_EQ(marking->markingSheet().entries.size(), 2);
    QAbstractButton *markFirst = cardButton(marking->cards(), 0, u"essayCardButton"_s);
    ASSERT_NE(markFirst, nullptr);
    markFirst->click();
    auto *page = waitFor<MarkAssignment>(10000);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->answerController()->plainText().startsWith(u"A body at rest"_s));
    // The range counts from zero and leaves out its end: in "A body at rest" the letters of the
    // word stand at positions 2 to 5.
    page->answerController()->setSelection({2, 6}); // "body"
    // Works on the selection made just before and opens the dialog for the comment.
    page->highlightAndComment();
    QWidget *comment = nullptr;
    ASSERT_TRUE(
        processUntil([&] { return (comment = dialogNamed(u"addCommentDialog"_s)) != nullptr; }));
    QTest::keyClicks(comment->findChild<QPlainTextEdit *>(u"commentField"_s), u"Which body?"_s);
    press(comment, u"add"_s);
    // The general comment is typed only after the dialog has closed, so that the keys go to a page
    // that is on top again.
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    ManualTimers::settle();
    QTest::keyClicks(page->commentField()->editor(), u"Name the law."_s);
    // As with the question marks, the old score is removed before the new one is typed.
    page->scoreField()->clear();
    QTest::keyClicks(page->scoreField(), u"4"_s);
    press(page, u"saveMarking"_s);
    ASSERT_TRUE(processUntil([page] { return !page->isSaving(); }, 20000));
    // The operator ->> yields text, so the score is compared as a number and 4 and 4.00 count as
    // equal. A missing score would convert to 0 and fail.
    EXPECT_EQ(m_pg->scalar(u"select (marked_assignment ->> 'finalScore') from "
                           "public.assignment_submissions where assignment_id = $1"_s,
                           {id})
                  .toDouble(),
              4.0);
    // Saved, not yet released.
    EXPECT_EQ(m_pg->scalar(u"select is_marked::text from public.assignment_submissions "
                           "where assignment_id = $1"_s,
                           {id}),
              u"false"_s);
    ASSERT_TRUE(m_navigator.maybePop());
    ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == marking; }));
    ManualTimers::settle();
    // The sum of 4 for the marked answer and nothing for the other, out of 5 plus 5.
    EXPECT_EQ(marking->finalScoreText(), u"Final Score: 4.00 out of 10.0"_s);
    // Saving kept the marking private. This button, once confirmed, releases it, as the change of
    // is_marked from false to true shows.
    press(marking, u"Done"_s);
    pressInDialog(u"confirmDialog"_s, u"confirm"_s);
    ASSERT_TRUE(processUntil([this] { return !m_navigator.isDialogOpen(); }));
    ASSERT_TRUE(processUntil([marking] { return !marking->isSaving(); }, 20000));
    EXPECT_EQ(m_pg->scalar(u"select is_marked::text from public.assignment_submissions "
                           "where assignment_id = $1"_s,
                           {id}),
              u"true"_s);
    // Back on the submissions, the tile shows the total at once.
    ASSERT_TRUE(m_navigator.maybePop());
    ASSERT_TRUE(processUntil([&] { return m_navigator.currentWidget() == submissions; }));
    // The page was not reopened, so the tile kept from before has to change by itself. The wait
    // allows for an update that arrives a little after the return.
    EXPECT_TRUE(processUntil([&] { return tile->chipText() == u"Essay Score: 4.00"_s; }))
        << tile->chipText().toStdString();

    // 6. The student's "Check Score" opens the released marking.
    home();
    becomeStudent();
    // The returned list is not needed this time, because the released marking opens as a page of
    // its own.
    checkScore(id);
    auto *marked = waitFor<ViewMarkedAssignmentList>(20000);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->totalText(), u"Total Score:  4.00"_s);
    // Card 0 is the first question, the only one that was answered and marked.
    QAbstractButton *view = cardButton(marked->cards(), 0, u"essayCardButton"_s);
    ASSERT_NE(view, nullptr);
    view->click();
    auto *answer = waitFor<ViewMarkedAssignment>(10000);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->scoreText(), u"4.00"_s);
    EXPECT_EQ(answer->commentField()->text(), u"Name the law."_s);
    // The highlight comment is not part of the visible text; it is stored in the document's
    // formatting, so it is looked for in the JSON form.
    EXPECT_TRUE(answer->answerController()->toJson().contains(u"Which body?"_s));
    // The answer itself must come back unchanged by the comment attached to it.
    EXPECT_TRUE(answer->answerController()->plainText().startsWith(u"A body at rest"_s));
}

} // namespace
