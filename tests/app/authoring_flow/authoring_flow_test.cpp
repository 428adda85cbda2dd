// A teacher's way through the exam authoring screens, from the home dashboard to the exam list,
// over the real made-exams store of a temporary documents folder, the application's routes and
// navigator, fake file dialogs, trusted time and random source.

#include "authoring_fixture.h"
#include "docx_fixture.h"

#include "constants/user_stats.h"
#include "controls/custom_text_field.h"
#include "large_screens/creating_tests/create_essay_large.h"
#include "large_screens/creating_tests/create_essay_only.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "large_screens/creating_tests/create_exam_large.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "large_screens/creating_tests/finish_exam_large.h"
#include "large_screens/home/home_large.h"
#include "lists/mytests.h"

#include "richtext/controller.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

namespace {

using namespace DocxFixture;

// An objective question as a teacher writes it in Word, with a picture under its header when
// pictureId is given.
QString wordQuestion(int number, const QString &text, const QString &pictureId = {})
{
    // With number 1 and text "The heart" the header reads "Q1) The heart". The picture joins the
    // same paragraph as that header, and pictureId has to match a relationship handed to docxFile,
    // which ties it to the picture's bytes.
    QString header = run(QStringLiteral("Q%1) %2").arg(number).arg(text));
    if (!pictureId.isEmpty()) {
        header += drawing(pictureId);
    }
    QString body = paragraph(header);
    for (const char *option : {"A) one", "B) two", "C) three", "D) four"}) {
        body += para(QString::fromLatin1(option));
    }
    return body + para(QStringLiteral("Answer: B"));
}

// Runs the authoring screens as a signed-in teacher. The helpers press buttons by caption or
// object name and then look at the page on top of the navigator, so each step of a test starts
// from the page the step before it left there.
class AuthoringFlowTest : public AuthoringTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because showHome needs its navigator. The teacher's stats
        // are in place before the dashboard is built, so the dashboard never sees the user of an
        // earlier test.
        AuthoringTest::SetUp();
        UserStats stats;
        stats.role = QStringLiteral("teacher");
        stats.allowed = allowedForRole(stats.role);
        setCurrentUserStats(stats);
        showHome();
    }
    void TearDown() override
    {
        AuthoringTest::TearDown();
        // The current user's stats outlive the fixture, so they go back to the default, or the
        // next test in this process would start as a teacher.
        setCurrentUserStats(UserStats{});
    }

    void showHome()
    {
        // Nothing answers there: the dashboard's update check ends without a word.
        m_home = new HomeLarge(QStringLiteral("http://127.0.0.1:9/latest.json"));
        // Setting the root replaces the whole stack, so a step that starts with showHome doesn't
        // depend on the pages left open by the step before.
        m_navigator.setRoot(m_home);
        settle();
    }
    // Presses the dashboard's button of that caption.
    void openFromHome(const QString &caption)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. That is why the
        // callers check the page on top again afterwards.
        ASSERT_NE(m_home, nullptr);
        for (QAbstractButton *button : m_home->findChildren<QAbstractButton *>()) {
            if (button->text() == caption) {
                button->click();
                settle();
                // The click can change the pages, so the search stops at the first match and
                // doesn't touch the remaining buttons.
                return;
            }
        }
        FAIL() << "no button " << caption.toStdString();
    }

    // The page T once it is on top, with the navigation dialog it opens when first shown closed.
    template<class T> T *pageOnTop()
    {
        // Either the page itself or its navigation dialog may come up first, so the wait ends on
        // whichever is on top. Waiting for T alone would hang behind the dialog.
        processUntil([this] {
            return topAs<T>() != nullptr ||
                   (top() && top()->objectName() == QStringLiteral("navigationDialog"));
        });
        if (top() && top()->objectName() == QStringLiteral("navigationDialog")) {
            for (QPushButton *button : top()->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("CLOSE")) {
                    button->click();
                }
            }
            // Lets the dialog finish closing before the top page is read. The result is null when
            // some other page is on top, so callers assert it before use.
            settle();
        }
        return topAs<T>();
    }

    template<class Screen> static void typeName(Screen *screen, const QString &name)
    {
        // setPlainText replaces the whole text, so a name already in the field doesn't remain in
        // front of or behind the new one.
        screen->nameField()->editor()->setPlainText(name);
    } // The Word import of a form screen, with "Import" in its preview.
    void importWord(QWidget *screen)
    {
        // The preview is answered only if another page with an "import" button has come up over
        // the form. When none opens, the helper returns without a failure, which the wrong-clock
        // step relies on.
        startImport(screen);
        if (top() != screen && top()->findChild<QAbstractButton *>(QStringLiteral("import"))) {
            answer(QStringLiteral("import"));
        }
    }

    static void writeQuestion(CreateQuestionsLarge *editor, const QString &text)
    {
        // Inserts at the start and removes nothing, so the question should still be empty: text
        // already there would stay behind the new text. The four options get the texts "0" to "3",
        // all different.
        editor->questionController()->replaceText(0, 0, text);
        for (int option = 0; option < 4; ++option) {
            editor->optionController(option)->replaceText(0, 0, QString::number(option));
        }
        editor->tapAnswer(1);
    }

    // Closes every page and the store, and opens the store again from its file.
    void reopenStore()
    {
        // Takes the pages off the navigator while the store still exists, so that none of them is
        // left working with a store that is gone.
        m_navigator.setRoot(new QWidget);
        settle();
        // The application's pointer is cleared before the store is destroyed and set again only
        // once the new one has its record adapters, so it never points at a deleted store.
        setAppLocalStore(nullptr);
        m_local.reset();
        m_local = std::make_unique<LocalStore>(m_dir.path());
        ASSERT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        setAppLocalStore(m_local.get());
        // The adapters have to be registered before this, since opening the file reads Exam
        // records through them.
        const StoreOpenResult opened =
            QCoro::waitFor(m_local->open<Exam>(currentStoreName(UserStore::Exams)));
        ASSERT_NE(opened.store, nullptr) << opened.error.toStdString();
        // The old m_store belonged to the LocalStore destroyed above. It must be replaced before
        // exams are read again.
        m_store = opened.store;
        showHome();
    }

    Exam stored(const QString &name) const
    {
        // A missing exam is recorded as a failure and an empty Exam is returned, so the caller's
        // further checks fail in an orderly way instead of reading an empty optional.
        const std::optional<Exam> exam = exams().get(name);
        EXPECT_TRUE(exam.has_value()) << name.toStdString();
        return exam.value_or(Exam());
    }

    // Turns null by itself if the dashboard is deleted, which openFromHome checks before it
    // searches for buttons.
    QPointer<HomeLarge> m_home;
};

// One long scenario whose steps build on each other: the biology exam made and read back first is
// the one pasted at the end, and the store keeps the exams of the earlier steps.
TEST_F(AuthoringFlowTest, FromTheDashboardToTheExamList)
{
    // ---- an exam with a section, two questions and an essay part, renamed on the way ----
    openFromHome(QStringLiteral("Create Exam"));
    auto *create = topAs<CreateExamLarge>();
    ASSERT_NE(create, nullptr);
    typeName(create, QStringLiteral("Biology"));
    press(create, QStringLiteral("create"));
    auto *objective = pageOnTop<CreateQuestionsLarge>();
    ASSERT_NE(objective, nullptr);
    // The editor starts on the section, which takes index 0 in the exam's list, so next() comes
    // before the first question is written.
    objective->next();
    writeQuestion(objective, QStringLiteral("Which organ pumps blood?"));
    objective->next();
    writeQuestion(objective, QStringLiteral("Which organ filters blood?"));
    objective->finish();
    auto *finish = pageOnTop<FinishExamLarge>();
    ASSERT_NE(finish, nullptr);

    press(finish, QStringLiteral("edit"));
    ASSERT_EQ(top()->objectName(), QStringLiteral("editExamDialog"));
    top()
        ->findChild<CustomTextField *>(QStringLiteral("examName"))
        ->editor()
        ->setPlainText(QStringLiteral("Biology 2"));
    answer(QStringLiteral("save"));
    // Waits until the finish page holds the renamed exam, because the essay part created next is
    // expected to carry the new name, as "Biology 2 Essay".
    processUntil([finish] { return finish->exam().name == QStringLiteral("Biology 2"); });

    press(finish, QStringLiteral("essay"));
    auto *section = topAs<CreateEssayLarge>();
    ASSERT_NE(section, nullptr);
    press(section, QStringLiteral("create"));
    auto *essay = pageOnTop<CreateEssayQuestionsLarge>();
    ASSERT_NE(essay, nullptr);
    essay->controller()->replaceText(0, 0, QStringLiteral("Explain the circulation."));
    essay->scoreField()->setText(QStringLiteral("5"));
    press(essay, QStringLiteral("finish"));
    // The finish page is looked up again after the essay editor, since the pointer from before
    // need not be the page now on top.
    finish = pageOnTop<FinishExamLarge>();
    ASSERT_NE(finish, nullptr);
    press(finish, QStringLiteral("done"));
    // The dashboard is still the root and the exam list is the only page above it, so the form and
    // the editors are gone from the stack.
    EXPECT_EQ(m_navigator.routeWidgets().first(), m_home.data());
    EXPECT_EQ(m_navigator.depth(), 2);
    EXPECT_NE(topAs<Mytests>(), nullptr);

    // Reading from a freshly opened file shows what reached the disk rather than what was in
    // memory. The single name also shows that the rename left no "Biology" behind.
    reopenStore();
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("Biology 2")});
    const Exam biology = stored(QStringLiteral("Biology 2"));
    EXPECT_TRUE(biology.isComplete);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}$")).match(biology.pin).hasMatch())
        << biology.pin.toStdString();
    // The section at index 0 and the two written questions make three entries.
    EXPECT_EQ(biology.questions.size(), 3);
    ASSERT_TRUE(biology.essay.has_value());
    EXPECT_TRUE(biology.hasEssay);
    EXPECT_EQ(biology.essay->name, QStringLiteral("Biology 2 Essay"));
    ASSERT_EQ(biology.essay->questions.size(), 1);
    EXPECT_EQ(biology.essay->questions.at(0).score, 5);
    EXPECT_TRUE(biology.essay->questions.at(0).iscomplete);

    // ---- Word imports keep their pictures through the editors ----
    openFromHome(QStringLiteral("Create Exam"));
    create = topAs<CreateExamLarge>();
    ASSERT_NE(create, nullptr);
    typeName(create, QStringLiteral("Anatomy"));
    // The file is set before importWord opens the fake dialog. Only the first and third questions
    // have a picture, so a picture that slipped to a neighbouring question would show.
    chooseFile(
        docxFile(wordQuestion(1, QStringLiteral("The heart"), QStringLiteral("rIdHeart")) +
                     wordQuestion(2, QStringLiteral("The kidney")) +
                     wordQuestion(3, QStringLiteral("The lung"), QStringLiteral("rIdLung")),
                 relationship(QStringLiteral("rIdHeart"), QStringLiteral("media/heart.png")) +
                     relationship(QStringLiteral("rIdLung"), QStringLiteral("media/lung.png")),
                 {{QStringLiteral("word/media/heart.png"), "HEART"},
                  {QStringLiteral("word/media/lung.png"), "LUNG"}}));
    importWord(create);
    objective = pageOnTop<CreateQuestionsLarge>();
    ASSERT_NE(objective, nullptr);
    // Three steps from the section at index 0 reach index 3, so each imported question passes
    // through the editor before the exam is checked.
    for (int step = 0; step < 3; ++step) {
        objective->next();
    }
    objective->warning();
    processUntil([this] { return top() == m_home.data(); });
    const Exam anatomy = stored(QStringLiteral("Anatomy"));
    ASSERT_EQ(anatomy.questions.size(), 4);
    EXPECT_EQ(anatomy.questions.at(1).image, QByteArray("HEART"));
    // The question between the two with pictures must have no picture at all, which differs from
    // an empty byte array.
    EXPECT_EQ(anatomy.questions.at(2).image, std::nullopt);
    EXPECT_EQ(anatomy.questions.at(3).image, QByteArray("LUNG"));

    openFromHome(QStringLiteral("Create Essay"));
    auto *essayOnly = topAs<CreateEssayOnly>();
    ASSERT_NE(essayOnly, nullptr);
    typeName(essayOnly, QStringLiteral("Geography"));
    // Here the picture stands in a paragraph of its own below the question, unlike in
    // wordQuestion, and must still end up with that question.
    chooseFile(docxFile(para(QStringLiteral("Q1) Describe the map")) +
                            paragraph(drawing(QStringLiteral("rIdMap"))),
                        relationship(QStringLiteral("rIdMap"), QStringLiteral("media/map.png")),
                        {{QStringLiteral("word/media/map.png"), "MAP"}}));
    importWord(essayOnly);
    essay = pageOnTop<CreateEssayQuestionsLarge>();
    ASSERT_NE(essay, nullptr);
    // The document gives no score, so it is typed in before the question is expected to count as
    // complete.
    essay->scoreField()->setText(QStringLiteral("5"));
    press(essay, QStringLiteral("finish"));
    ASSERT_NE(pageOnTop<FinishExamLarge>(), nullptr);
    // The typed name was "Geography"; an essay-only exam is stored with " Essay" added to it.
    const Exam geography = stored(QStringLiteral("Geography Essay"));
    EXPECT_TRUE(geography.isComplete);
    ASSERT_EQ(geography.essay->questions.size(), 1);
    EXPECT_EQ(geography.essay->questions.at(0).image, QByteArray("MAP"));
    EXPECT_TRUE(geography.essay->questions.at(0).iscomplete);

    // ---- a wrong clock stores nothing; the right one does ----
    showHome();
    // Earlier steps have stored exams and opened file dialogs, so both are compared with their
    // state here and not with zero.
    const QStringList before = storedNames();
    const qsizetype fileDialogs = m_files->openRequests().size();
    setClockOff(-3600);
    openFromHome(QStringLiteral("Create Exam"));
    EXPECT_EQ(timeErrorPages(), 1);
    create = topAs<CreateExamLarge>();
    ASSERT_NE(create, nullptr) << "the form opens above the time-error page";
    typeName(create, QStringLiteral("Chemistry"));
    press(create, QStringLiteral("create"));
    chooseFile(docxFile(wordQuestion(1, QStringLiteral("Symbol of iron?"))));
    importWord(create);
    EXPECT_EQ(storedNames(), before);
    // Creating and importing were both tried with the wrong clock, yet the count stays at the one
    // page from opening the form.
    EXPECT_EQ(timeErrorPages(), 1);
    EXPECT_EQ(m_files->openRequests().size(), fileDialogs) << "no file dialog";
    // Sets the clock right by one hour in microseconds: 3600 * 1'000'000 is 3'600'000'000, more
    // than a 32-bit int holds, hence the LL.
    m_nowUs += 3600 * 1'000'000LL;
    // Takes away the dialogs above the form one at a time. The second condition ends the loop if
    // the form isn't beneath them, and the ASSERT then reports it.
    while (top() != create && m_navigator.isDialogOpen()) {
        m_navigator.removeRoute(top());
        settle();
    }
    ASSERT_EQ(top(), create);
    // The same form is used again without typing the name, so it must have kept "Chemistry"
    // through the refused attempts.
    press(create, QStringLiteral("create"));
    EXPECT_TRUE(exams().get(QStringLiteral("Chemistry")).has_value());

    // ---- a pasted exam is a copy of its own ----
    showHome();
    // Fills the shared copy slot directly instead of copying from the exam list. The local biology
    // stays as the reference for the comparisons below.
    copiedExam() = biology;
    openFromHome(QStringLiteral("Create Exam"));
    create = topAs<CreateExamLarge>();
    ASSERT_NE(create, nullptr);
    press(create, QStringLiteral("paste"));
    answer(QStringLiteral("confirm"));
    // Typed after the paste, so it replaces whatever name the paste left in the field.
    typeName(create, QStringLiteral("Biology copy"));
    press(create, QStringLiteral("create"));
    objective = pageOnTop<CreateQuestionsLarge>();
    ASSERT_NE(objective, nullptr);
    objective->next();
    // Inserted in front of the existing text of index 1, the first question after the section, so
    // the copy reads "Changed: Which organ pumps blood?".
    objective->questionController()->replaceText(0, 0, QStringLiteral("Changed: "));
    objective->warning();
    processUntil([this] { return top() == m_home.data(); });
    // The whole original is compared, so an edit of the copy that reached the original through
    // shared data would show here.
    EXPECT_EQ(stored(QStringLiteral("Biology 2")), biology);
    const Exam copy = stored(QStringLiteral("Biology copy"));
    EXPECT_NE(copy.questions.at(1).question, biology.questions.at(1).question);
    EXPECT_EQ(copy.essay, biology.essay);
}

} // namespace
