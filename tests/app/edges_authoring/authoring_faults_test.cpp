// Smaller faults of the authoring screens: a too-long assignment name, what the score field
// takes, Paste over a typed name, and the picture of an imported question in the editors.

#include "edges_fixture.h"

#include "assignments/create_assigment/create_assignment.h"
#include "controls/custom_text_field.h"
#include "controls/optimized_memory_image.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"

#include "richtext/delta.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

QString storedText(const QString &line)
{
    return richtext::Delta().insert(line + u"\n"_s).toJson();
}

class AuthoringFaultsTest : public EdgesAuthoringTest
{
protected:
    // An exam of one objective question and one essay question.
    static Exam examWith(const QString &name, const std::optional<QByteArray> &image = {})
    {
        Exam exam = madeExam(name);
        Question question = emptyItem(u"normal"_s);
        question.question = storedText(u"Which picture shows a cell?"_s);
        question.correctanswer = u"A"_s;
        question.image = image;
        exam.questions = {question};
        exam.hasEssay = true;
        exam.essay = Essay{
            name + u" Essay"_s,
            {EssayQuestion{QString(), storedText(u"Describe the picture."_s), image, true, 3}},
            60,
            QString()};
        return exam;
    }
};

TEST_F(AuthoringFaultsTest, ATooLongAssignmentNameIsRefusedAsTheExamFormsRefuseIt)
{
    auto *screen = new CreateAssignment;
    m_navigator.push(screen);
    settle();
    screen->nameField()->editor()->setPlainText(QString(321, u'a'));
    pressLabelled(screen, u"Create Assignment"_s);
    EXPECT_EQ(screen->nameField()->errorText(), AuthoringTexts::nameTooLong);
    EXPECT_TRUE(m_snacks.messages().isEmpty()) << m_snacks.lastMessage().toStdString();
    EXPECT_TRUE(DbAssignmentService().entries().empty());
    EXPECT_EQ(top(), screen);
}

TEST_F(AuthoringFaultsTest, TheScoreFieldRefusesWhatIsNotAMarkAndKeepsWhatIs)
{
    const Exam exam = examWith(u"Cells"_s);
    store(exam);
    auto *editor = new CreateEssayQuestionsLarge(exam);
    m_navigator.push(editor);
    settle();
    waitAndCloseNavigation();
    QLineEdit *score = editor->scoreField();
    const auto storedScore = [this] {
        return exams().get(u"Cells"_s).value().essay->questions.first().score;
    };

    struct Typed
    {
        QString keys;
        QString shown;              // the field once typed: what could be no mark is refused
        std::optional<double> mark; // what SAVE stores; none: SAVE refuses and stores nothing
    };
    const Typed table[] = {
        {u"abc"_s, u""_s, std::nullopt}, // letters alone: nothing is taken
        {u"7b"_s, u"7"_s, 7},            // a letter after digits
        {u"-1"_s, u"1"_s, 1},            // no sign
        {u"+2"_s, u"2"_s, 2},            //
        {u"1e9"_s, u"19"_s, 19},         // no exponent
        {u"1,5,"_s, u"1,5"_s, 1.5},      // one separator
        {u"."_s, u"."_s, std::nullopt},  // a separator alone waits, and SAVE refuses it
        {u"2.5"_s, u"2.5"_s, 2.5},       // marks are kept as typed
        {u"10"_s, u"10"_s, 10},          //
        {u".5"_s, u".5"_s, 0.5},         //
        {u"1,5"_s, u"1,5"_s, 1.5},       //
    };
    double stored = storedScore();
    for (const Typed &row : table) {
        SCOPED_TRACE(row.keys.toStdString());
        m_snacks.clear();
        score->clear();
        score->setFocus();
        QTest::keyClicks(score, row.keys);
        EXPECT_EQ(score->text(), row.shown);
        editor->button(u"SAVE"_s)->click();
        settle();
        EXPECT_EQ(score->text(), row.shown) << "SAVE keeps the field as it is";
        if (row.mark) {
            stored = *row.mark;
            EXPECT_FALSE(m_snacks.messages().contains(u"Please enter a valid score"_s));
        } else {
            EXPECT_EQ(m_snacks.lastMessage(), u"Please enter a valid score"_s);
        }
        EXPECT_EQ(storedScore(), stored);
    }
}

TEST_F(AuthoringFaultsTest, PasteKeepsTheNameTypedBeforeIt)
{
    const Exam biology = examWith(u"Biology"_s);
    store(biology);
    copiedExam() = biology;
    m_navigator.pushNamed(Routes::createExam);
    settle();
    QPointer<CreateExamLarge> screen = topAs<CreateExamLarge>();
    ASSERT_NE(screen, nullptr);
    screen->nameField()->editor()->setPlainText(u"Biology B"_s);
    press(screen, u"paste"_s);
    answer(u"confirm"_s);
    EXPECT_EQ(screen->nameField()->text(), u"Biology B"_s);

    // Created: the question editor took the screen's place (no name refusal kept it).
    press(screen, u"create"_s);
    EXPECT_TRUE(!screen || !m_navigator.routeWidgets().contains(screen.data()));
    const std::optional<Exam> stored = exams().get(u"Biology B"_s);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->questions, biology.questions);
    EXPECT_EQ(stored->essay, biology.essay);
}

TEST_F(AuthoringFaultsTest, AnImportedPictureIsShownAndCanBeRemovedInTheQuestionEditors)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    store(examWith(u"Pictures"_s, png));

    const auto showsAndRemoves = [&](QWidget *editor, const std::function<bool()> &stillStored) {
        m_navigator.push(editor);
        settle();
        waitAndCloseNavigation();
        auto *picture = editor->findChild<QWidget *>(u"questionPicture"_s);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->isVisible());
        auto *thumbnail = picture->findChild<OptimizedMemoryImage *>(u"pictureThumbnail"_s);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_FALSE(thumbnail->image().isNull()) << "the picture is drawn";

        // Removing asks first; Cancel keeps it.
        press(picture, u"removePicture"_s);
        answer(u"cancel"_s);
        EXPECT_TRUE(stillStored());
        press(picture, u"removePicture"_s);
        answer(u"confirm"_s);
        EXPECT_FALSE(stillStored());
        EXPECT_FALSE(picture->isVisible());
    };

    SCOPED_TRACE("objective");
    showsAndRemoves(new CreateQuestionsLarge(*exams().get(u"Pictures"_s)), [this] {
        return exams().get(u"Pictures"_s)->questions.first().image.has_value();
    });
    m_navigator.setRoot(new QWidget);
    settle();
    SCOPED_TRACE("essay");
    showsAndRemoves(new CreateEssayQuestionsLarge(*exams().get(u"Pictures"_s)), [this] {
        return exams().get(u"Pictures"_s)->essay->questions.first().image.has_value();
    });
}

} // namespace
