// The essay section screen: the section it gives the exam, its duration and instructions, the
// Word import with its preview, and leaving.

#include "authoring_fixture.h"
#include "docx_fixture.h"

#include "controls/form_rows.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/exam_times.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using namespace DocxFixture;

// Drives the section screen through its buttons, rows and dialogs, then reads the exam back from
// the store to see what was really written. The tests begin with open(), which stores the exam and
// pushes the screen on it, and compare the result through stored(). Creating, saving the preview
// or importing puts the question editor in the screen's place, with a navigation dialog above it.
// So editorOpened() has to run before a test looks at the editor or counts the navigator's depth.
class EssaySectionTest : public AuthoringTest
{
protected:
    // The exam stored as the finish screen knows it, and the section screen on it.
    CreateEssayLarge *open(const Exam &exam)
    {
        // Stored before the screen opens, so a test that leaves or is refused can still read the
        // exam back unchanged.
        store(exam);
        m_navigator.pushNamed(Routes::createEssay, QVariant::fromValue(exam));
        settle();
        auto *screen = topAs<CreateEssayLarge>();
        // A fatal ASSERT needs a function returning void, so a wrong top screen is recorded here
        // and the caller receives null.
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    Exam stored(const QString &name) const
    {
        const std::optional<Exam> exam = exams().get(name);
        // A missing exam fails the test here, but an empty Exam lets it run on to its other
        // checks.
        EXPECT_TRUE(exam.has_value()) << name.toStdString();
        return exam.value_or(Exam());
    }
    // The editor on top, its navigation dialog closed.
    bool editorOpened()
    {
        closeNavigation();
        return topAs<CreateEssayQuestionsLarge>() != nullptr;
    }
    static QStringList texts(QWidget *widget)
    {
        QStringList shown;
        // The search goes through all nested children, and a later contains() matches the whole
        // text of one label, not a part of it.
        for (const QLabel *label : widget->findChildren<QLabel *>()) {
            shown << label->text();
        }
        return shown;
    }

    static Exam objectiveExam(const QString &name)
    {
        Exam exam = madeExam(name);
        exam.questions = startingItems();
        return exam;
    }
};

TEST_F(EssaySectionTest, CreateAtOnceGivesOneBlankQuestionAndReplacesAnOlderSection)
{
    Exam exam = objectiveExam(QStringLiteral("Chemistry 2"));
    // Every value of the old section differs from a fresh one (10 against 120 minutes, score 4
    // against 0), so anything left over would show.
    exam.hasEssay = true;
    exam.essay = Essay{QStringLiteral("Old"),
                       {EssayQuestion{std::nullopt, QStringLiteral("x"), std::nullopt, true, 4}},
                       10,
                       QStringLiteral("old")};
    CreateEssayLarge *screen = open(exam);
    press(screen, QStringLiteral("create"));

    // One name means the exam was overwritten in place, not stored a second time.
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Chemistry 2")});
    const Exam saved = stored(QStringLiteral("Chemistry 2"));
    EXPECT_TRUE(saved.hasEssay);
    ASSERT_TRUE(saved.essay);
    EXPECT_EQ(saved.essay->name, QStringLiteral("Chemistry 2 Essay"));
    // No duration was picked, so this is the screen's own default, in minutes.
    EXPECT_EQ(saved.essay->duration, 120);
    EXPECT_EQ(saved.essay->instructions, QString());
    ASSERT_EQ(saved.essay->questions.size(), 1);
    EXPECT_EQ(saved.essay->questions.at(0),
              (EssayQuestion{QString(), QString(), std::nullopt, false, 0.0}));
    EXPECT_EQ(saved.questions, exam.questions) << "the objective part is left alone";
    EXPECT_TRUE(editorOpened());
    EXPECT_EQ(topAs<CreateEssayQuestionsLarge>()->exam(), saved);
}

TEST_F(EssaySectionTest, CancelKeepsTheValuesAndThePreviewSaveLeadsToTheEditor)
{
    CreateEssayLarge *screen = open(objectiveExam(QStringLiteral("Biology")));
    // The row's object name includes the colon.
    screen->findChild<PickerRow *>(QStringLiteral("Duration:"))->button()->click();
    settle();
    pickMinutes(45);
    screen->instructionsField()->setPlainText(QStringLiteral("Answer two"));

    screen->confirmExit();
    settle();
    answer(QStringLiteral("cancel"));
    // Later lines use the screen pointer again, so the test stops unless the same screen is back
    // on top.
    ASSERT_EQ(top(), screen);
    EXPECT_EQ(screen->duration(), std::chrono::minutes(45));
    EXPECT_EQ(screen->instructionsField()->toPlainText(), QStringLiteral("Answer two"));
    EXPECT_EQ(screen->findChild<PickerRow *>(QStringLiteral("Duration:"))->value(),
              QStringLiteral("45 minutes"));

    press(screen, QStringLiteral("preview"));
    EXPECT_TRUE(texts(top()).contains(QStringLiteral("Biology Essay")));
    EXPECT_TRUE(texts(top()).contains(QStringLiteral("45 minutes")));
    answer(QStringLiteral("save"));
    ASSERT_TRUE(editorOpened());
    // Had the editor been pushed above the section screen, the depth would be 3.
    EXPECT_EQ(m_navigator.depth(), 2) << "the editor took the section screen's place";
    const Exam saved = stored(QStringLiteral("Biology"));
    EXPECT_EQ(saved.essay->duration, 45);
    EXPECT_EQ(saved.essay->instructions, QStringLiteral("Answer two"));

    // "OK" in the leave confirmation of a fresh screen stores nothing.
    CreateEssayLarge *second = open(objectiveExam(QStringLiteral("Physics")));
    second->confirmExit();
    settle();
    answer(QStringLiteral("confirm"));
    EXPECT_EQ(topAs<CreateEssayLarge>(), nullptr);
    EXPECT_FALSE(stored(QStringLiteral("Physics")).hasEssay);
}

TEST_F(EssaySectionTest, ImportKeepsTheOrderAndThePictureOfEachQuestion)
{
    CreateEssayLarge *screen = open(objectiveExam(QStringLiteral("Geography")));
    screen->instructionsField()->setPlainText(QStringLiteral("All three"));
    // The picture stands in its own paragraph after Q2 and so belongs to that question. Its id
    // rIdMap leads through the relationship to media/map.png, which is relative to the word
    // folder, hence the entry word/media/map.png.
    chooseFile(docxFile(para(QStringLiteral("Q1) Rivers")) + para(QStringLiteral("Q2) The map")) +
                            paragraph(drawing(QStringLiteral("rIdMap"))) +
                            para(QStringLiteral("Q3) Climate")),
                        relationship(QStringLiteral("rIdMap"), QStringLiteral("media/map.png")),
                        {{QStringLiteral("word/media/map.png"), "MAP"}}));
    startImport(screen);
    EXPECT_TRUE(texts(top()).contains(QStringLiteral("Questions parsed: 3")));
    EXPECT_TRUE(texts(top()).contains(QStringLiteral("No issues found. Ready to import!")));
    answer(QStringLiteral("import"));

    ASSERT_TRUE(editorOpened());
    const Exam saved = stored(QStringLiteral("Geography"));
    ASSERT_TRUE(saved.essay);
    EXPECT_EQ(saved.essay->instructions, QStringLiteral("All three"));
    ASSERT_EQ(saved.essay->questions.size(), 3);
    EXPECT_TRUE(saved.essay->questions.at(0).question.contains(QStringLiteral("Rivers")));
    EXPECT_TRUE(saved.essay->questions.at(2).question.contains(QStringLiteral("Climate")));
    EXPECT_EQ(saved.essay->questions.at(0).image, std::nullopt);
    EXPECT_EQ(saved.essay->questions.at(1).image, QByteArray("MAP"));
    EXPECT_EQ(saved.essay->questions.at(2).image, std::nullopt);
    // Imported questions start like the blank one: not complete and without a score.
    for (const EssayQuestion &question : saved.essay->questions) {
        EXPECT_FALSE(question.iscomplete);
        EXPECT_EQ(question.score, 0.0);
    }
}

TEST_F(EssaySectionTest, ImportRefusalsStoreNothing)
{
    const Exam exam = objectiveExam(QStringLiteral("History"));
    CreateEssayLarge *screen = open(exam);

    // A document without questions: the error flag keeps Import disabled.
    chooseFile(docxFile(QString()));
    startImport(screen);
    EXPECT_TRUE(texts(top()).contains(QStringLiteral("Please fix the following issues:")));
    auto *import = top()->findChild<QPushButton *>(QStringLiteral("import"));
    // Stops the test before the null pointer would be used.
    ASSERT_NE(import, nullptr);
    EXPECT_FALSE(import->isEnabled());
    answer(QStringLiteral("close"));
    EXPECT_EQ(top(), screen);

    // A file that is no Word document says why.
    chooseFile(QByteArray("not a zip archive"));
    startImport(screen);
    EXPECT_EQ(top(), screen) << "no preview";
    // Without this check, two empty messages would pass the comparison below.
    EXPECT_FALSE(m_snacks.lastMessage().isEmpty());
    // The expected text comes from parsing the same bytes directly, so rewording the message does
    // not break the test.
    const WordEssayImporter importer;
    EXPECT_EQ(m_snacks.lastMessage(),
              importer.parseDocx(QByteArray("not a zip archive")).error().message);

    // Comparing the whole exam after both refusals covers the objective part as well as the
    // missing essay.
    EXPECT_EQ(stored(QStringLiteral("History")), exam);
}

} // namespace
