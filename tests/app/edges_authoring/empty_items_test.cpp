// An exam, assignment or practice that holds no question: the Word import says so, and
// FINISH, the lists' Upload and "Upload as Practice" refuse it.

#include "docx_fixture.h"
#include "edges_fixture.h"

#include "assignments/assignment_lists/made_assignments.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/create_assigment/finish_assignment.h"
#include "controls/custom_text_field.h"
#include "import/word_exam_importer.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "lists/mytests.h"

#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace {

using EmptyItemsTest = EdgesAuthoringTest;

Question sectionOnly()
{
    return emptyItem(u"section"_s);
}

TEST_F(EmptyItemsTest, AnExamImportedFromADocumentWithoutQuestionsIsNeverFinishedOrUploaded)
{
    m_navigator.pushNamed(Routes::createExam);
    settle();
    auto *screen = topAs<CreateExamLarge>();
    ASSERT_NE(screen, nullptr);
    screen->nameField()->editor()->setPlainText(u"Empty"_s);
    chooseFile(DocxFixture::docxFile(QString()));
    startImport(screen);

    // The preview says that no question was found; the import stays offered.
    ASSERT_EQ(top()->objectName(), u"importPreview"_s);
    const QStringList shown = texts(top());
    EXPECT_TRUE(shown.contains(u"Questions parsed: 0"_s)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.join(u'|').contains(ParsedQuestionIssue::noQuestionsMessage()))
        << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(u"No Problems Found"_s));
    answer(u"import"_s);

    QPointer<CreateQuestionsLarge> editor;
    for (QWidget *route : m_navigator.routeWidgets()) {
        if (auto *opened = qobject_cast<CreateQuestionsLarge *>(route)) {
            editor = opened;
        }
    }
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->exam().questions, QList<Question>{sectionOnly()});
    waitAndCloseNavigation();

    // FINISH refuses it as it refuses an unanswered question.
    press(editor, u"finish"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Some questions are incomplete"_s);
    EXPECT_EQ(opened<FinishExamLarge>(), 0);
    EXPECT_EQ(opened<CreateQuestionsLarge>(), 1);

    // Leaving stores it as not complete.
    QCoro::waitFor(editor->warning());
    settle();
    ASSERT_TRUE(exams().get(u"Empty"_s).has_value());
    EXPECT_FALSE(exams().get(u"Empty"_s)->isComplete);

    // My Exams refuses to upload it, and so an exam of nothing that an earlier version left
    // marked complete.
    Exam legacy = madeExam(u"Legacy"_s);
    legacy.questions = {sectionOnly()};
    legacy.isComplete = true;
    store(legacy);
    auto *list = new Mytests;
    m_navigator.push(list);
    settle();
    for (const QString &name : {u"Empty"_s, u"Legacy"_s}) {
        SCOPED_TRACE(name.toStdString());
        m_snacks.clear();
        list->upload(*exams().get(name));
        settle();
        EXPECT_EQ(m_snacks.lastMessage(), u"Exam is not complete"_s);
        EXPECT_EQ(top(), list);
    }
}

TEST_F(EmptyItemsTest, AnAssignmentOrPracticeOfAnIntroductionAloneIsNeitherFinishedNorUploaded)
{
    ObjAssignmentQuestion intro;
    intro.instruction = QString();
    intro.question = u"[{\"insert\":\"Read the passage first.\\n\"}]"_s;
    intro.type = u"section"_s;
    Assignment assignment;
    assignment.name = u"Intro only"_s;
    assignment.type = u"objective"_s;
    assignment.dueDate = DateTime::fromLocal(2026, 3, 20, 10, 0);
    assignment.accessKey = QString();
    assignment.accessPassword = QString();
    assignment.objectiveQuestions = QList<ObjAssignmentQuestion>{intro};
    // As a FINISH of an earlier version left it.
    assignment.isFinished = true;
    ASSERT_TRUE(QCoro::waitFor(DbAssignmentService().add(assignment.name, assignment)).ok());

    // FINISH refuses it.
    auto *editor = new CreateObjAssignmentQuestions(assignment);
    m_navigator.push(editor);
    settle();
    waitAndCloseNavigation();
    press(editor, u"finish"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"Some questions are incomplete"_s);
    EXPECT_EQ(opened<FinishAssignment>(), 0);
    EXPECT_EQ(top(), editor);

    // Upload, and Upload as Practice from My Assignments and from the finish screen.
    auto *list = new MadeAssignments;
    m_navigator.push(list);
    settle();
    list->upload(assignment);
    settle();
    EXPECT_EQ(m_snacks.lastMessage(), u"assignment is not complete"_s);
    list->uploadAsPractice(assignment);
    settle();
    EXPECT_EQ(m_snacks.lastMessage(), u"A practice needs at least one question"_s);
    EXPECT_EQ(top(), list);

    auto *finish = new FinishAssignment(assignment);
    m_navigator.push(finish);
    settle();
    m_snacks.clear();
    press(finish, u"Upload as Practice"_s);
    EXPECT_EQ(m_snacks.lastMessage(), u"A practice needs at least one question"_s);
    EXPECT_EQ(top(), finish);
    EXPECT_NE(m_navigator.currentRouteName(), Routes::uploadPracticePage);
}

} // namespace
