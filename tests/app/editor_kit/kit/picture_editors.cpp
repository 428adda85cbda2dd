#include "picture_editors.h"

#include "kit_fixture.h"

#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "class_services/assignment_records.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "providers/embed_data.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {

Exam objectiveExam()
{
    Exam exam;
    exam.name = u"Biology"_s;
    exam.questions = {emptyItem(u"normal"_s)};
    return exam;
}

Assignment essayAssignment()
{
    AssignmentQuestion question;
    question.question = storedLine(QString());
    question.marksAvailable = 5;
    Assignment assignment;
    assignment.name = u"Essays"_s;
    assignment.type = u"essay"_s;
    assignment.essayQuestions = QList<AssignmentQuestion>{question};
    return assignment;
}

Assignment objectiveAssignment()
{
    Assignment assignment;
    assignment.name = u"Quiz"_s;
    assignment.type = u"objective"_s;
    assignment.objectiveQuestions = QList<ObjAssignmentQuestion>{ObjAssignmentQuestion{}};
    return assignment;
}

AnsweredAssignment downloadedEssay()
{
    AnsweredAssignmentQuestion answer;
    answer.assignmentQuestion = essayAssignment().essayQuestions->first();
    AnsweredAssignment assignment;
    assignment.assignmentId = u"as-1"_s;
    assignment.name = u"Essays"_s;
    assignment.type = u"essay"_s;
    assignment.dueDate = *DateTime::fromLocal(2031, 3, 9, 17, 0);
    assignment.essayAnswers = QList<AnsweredAssignmentQuestion>{answer};
    return assignment;
}

} // namespace

void PrintTo(const PictureEditor &editor, std::ostream *os)
{
    *os << editor.name;
}

const std::vector<PictureEditor> &pictureEditors()
{
    static const std::vector<PictureEditor> editors = {
        {"ObjectiveExamQuestion",
         [](LocalUser &user) -> QWidget * {
             user.put(UserStore::Exams, objectiveExam().name, objectiveExam());
             return new CreateQuestionsLarge(objectiveExam());
         },
         [](QWidget *screen) {
             return static_cast<CreateQuestionsLarge *>(screen)->kit();
         }},
        {"EssayExamQuestion",
         [](LocalUser &user) -> QWidget * {
             const Exam exam = essayExam({{storedLine(QString()), 5}});
             user.put(UserStore::Exams, exam.name, exam);
             return new CreateEssayQuestionsLarge(exam);
         },
         [](QWidget *screen) {
             return static_cast<CreateEssayQuestionsLarge *>(screen)->kit();
         }},
        {"ObjectiveAssignmentQuestion",
         [](LocalUser &user) -> QWidget * {
             user.put(UserStore::Assignments, objectiveAssignment().name, objectiveAssignment());
             return new CreateObjAssignmentQuestions(objectiveAssignment());
         },
         [](QWidget *screen) {
             return static_cast<CreateObjAssignmentQuestions *>(screen)->kit();
         }},
        {"EssayAssignmentQuestion",
         [](LocalUser &user) -> QWidget * {
             user.put(UserStore::Assignments, essayAssignment().name, essayAssignment());
             return new CreateAssignmentQuestions(essayAssignment());
         },
         [](QWidget *screen) {
             return static_cast<CreateAssignmentQuestions *>(screen)->kit();
         }},
        {"AssignmentEssayAnswer",
         [](LocalUser &user) -> QWidget * {
             user.put(UserStore::DAssignments, downloadedEssay().assignmentId, downloadedEssay());
             return new TakeNormalAssLargePage(0, downloadedEssay().assignmentId);
         },
         [](QWidget *screen) {
             return static_cast<TakeNormalAssLargePage *>(screen)->kit();
         }},
    };
    return editors;
}

void PictureEditorTest::SetUp()
{
    ASSERT_TRUE(m_files.isValid());
    m_user.store<Exam>(UserStore::Exams);
    m_user.store<Assignment>(UserStore::Assignments);
    m_user.store<AnsweredAssignment>(UserStore::DAssignments);
    m_navigator.resize(1280, 860);
    m_navigator.setRoot(new QWidget);
    m_navigator.show();
}

MathInputKit *PictureEditorTest::openEditor()
{
    QWidget *screen = GetParam().open(m_user);
    m_navigator.push(screen);
    EXPECT_TRUE(processUntil([&] { return screen->isVisible(); }));
    return GetParam().kit(screen);
}

QString PictureEditorTest::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

int PictureEditorTest::pictures(const richtext::Controller &controller)
{
    int count = 0;
    for (const richtext::Op &op : controller.document().ops()) {
        count += op.isEmbed() && op.embed().type == kImageEmbed ? 1 : 0;
    }
    return count;
}
