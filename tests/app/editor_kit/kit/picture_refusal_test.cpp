// A file that is no picture by its bytes is refused at Insert Image, with a message naming it, in
// every editor that inserts pictures; a real picture still goes in.

#include "../../supabase_service/local_user.h"
#include "kit_fixture.h"
#include "ui_test_support.h"

#include "assignments/create_assigment/create_assignment_questions.h"
#include "assignments/create_assigment/create_obj_assignment_questions.h"
#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "class_services/assignment_records.h"
#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/embed_data.h"
#include "providers/math_input_kit.h"

#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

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

// One editor that offers Insert Image: how to open it, and its kit.
struct PictureEditor
{
    const char *name;
    std::function<QWidget *(LocalUser &)> open;
    std::function<MathInputKit *(QWidget *)> kit;
};

void PrintTo(const PictureEditor &editor, std::ostream *os)
{
    *os << editor.name;
}

const PictureEditor kEditors[] = {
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

class PictureRefusal : public testing::TestWithParam<PictureEditor>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid());
        m_user.store<Exam>(UserStore::Exams);
        m_user.store<Assignment>(UserStore::Assignments);
        m_user.store<AnsweredAssignment>(UserStore::DAssignments);
        m_navigator.resize(1280, 860);
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Picks path with the toolbar's Insert Image, as the teacher or student does, and waits
    // until the insertion has ended (a message, or a change of the document).
    void insertThroughToolbar(MathInputKit *kit, const QString &path)
    {
        kit->setImagePicker([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
        const richtext::Delta before = kit->activeController()->document();
        QToolButton *button = kit->toolbar()->button(u"Insert Image"_s);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(processUntil([&] {
            return !m_snacks.bars().isEmpty() || kit->activeController()->document() != before;
        }));
    }

    static int pictures(const richtext::Controller &controller)
    {
        int count = 0;
        for (const richtext::Op &op : controller.document().ops()) {
            count += op.isEmbed() && op.embed().type == kImageEmbed ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir m_files;
    LocalUser m_user{u"user-1"_s};
    SnackCapture m_snacks;
    Navigator m_navigator;
};

TEST_P(PictureRefusal, ATextFileNamedPngIsRefusedWithItsNameAndAPictureGoesIn)
{
    QWidget *screen = GetParam().open(m_user);
    m_navigator.push(screen);
    ASSERT_TRUE(processUntil([&] { return screen->isVisible(); }));
    MathInputKit *kit = GetParam().kit(screen);
    richtext::Controller *field = kit->activeController();
    ASSERT_NE(field, nullptr);
    const richtext::Delta before = field->document();

    insertThroughToolbar(kit, writeFile(u"notes.png"_s, "Remember: bring the lab coat.\n"));
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"\u201Cnotes.png\u201D is not a picture that can be shown"_s});
    EXPECT_EQ(field->document(), before) << documentJson(*field).toStdString();
    EXPECT_FALSE(isWrittenText(field->storedText())) << "nothing the question counts on";

    // A picture's header with nothing after it is no picture either.
    m_snacks.clear();
    insertThroughToolbar(kit, writeFile(u"cut.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8)));
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"\u201Ccut.png\u201D is not a picture that can be shown"_s});
    EXPECT_EQ(pictures(*field), 0);

    m_snacks.clear();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = m_files.filePath(u"photo.png"_s);
    ASSERT_TRUE(picture.save(photo));
    insertThroughToolbar(kit, photo);
    EXPECT_TRUE(m_snacks.messages().isEmpty());
    EXPECT_EQ(pictures(*field), 1);
}

INSTANTIATE_TEST_SUITE_P(EveryEditorThatInsertsPictures, PictureRefusal,
                         testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<PictureEditor> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
