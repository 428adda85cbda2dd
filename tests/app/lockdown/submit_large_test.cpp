#include "manual_timers.h"

#include "controls/custom_normal_button.h"
#include "controls/snack_bar_helper.h"
#include "large_screens/taking_tests/submit_large.h"
#include "routes.h"

#include "core/datetime.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

using Rows = QList<QPair<QString, QString>>;

namespace {

Answer answer(const QString &type, const QString &key, const QString &chosen)
{
    Answer a;
    a.question.type = type;
    a.question.correctanswer = key;
    a.useranswer = chosen;
    a.isanswered = chosen != QLatin1String("F");
    return a;
}

AnsweredEssayquestion essayAnswer(double score, bool answered)
{
    AnsweredEssayquestion a;
    a.essayquestion.score = score;
    a.isanswered = answered;
    a.answer = answered ? QStringLiteral("[{\"insert\":\"x\\n\"}]") : QString();
    return a;
}

TakenExam takenExam(QList<Answer> answers, std::optional<QList<AnsweredEssayquestion>> essay)
{
    TakenExam exam;
    exam.examName = QStringLiteral("Physics 1");
    exam.examId = QStringLiteral("exam-1");
    exam.answers = std::move(answers);
    exam.score = 99; // whatever the runner stored; the page recounts
    if (essay) {
        AnsweredEssayService service;
        service.answers = *essay;
        exam.essayAnswers = service;
    }
    exam.objResult = *DateTime::fromUtc(2026, 3, 6, 23, 30);
    return exam;
}

struct SummaryCase
{
    const char *name;
    TakenExam exam;
    Rows objective;
    Rows essay;
};

void PrintTo(const SummaryCase &c, std::ostream *os)
{
    *os << c.name;
}

std::vector<SummaryCase> summaryCases()
{
    const QString normal = QStringLiteral("normal");
    const QString section = QStringLiteral("section");
    return {
        {"objective only",
         takenExam({answer(section, "F", "F"), answer(normal, "A", "A"), answer(normal, "B", "C"),
                    answer(normal, "C", "F")},
                   std::nullopt),
         {{"Name :", "Physics 1"},
          {"Total OBJ Questions :", "3"},
          {"Total OBJ Sections :", "1"},
          {"Total OBJ Attempted :", "2"},
          {"Total OBJ Score :", "*"},
          {"Had Essay :", "No"}},
         {}},
        {"essay only",
         takenExam({}, QList<AnsweredEssayquestion>{essayAnswer(10, true), essayAnswer(10, false),
                                                    essayAnswer(10, true)}),
         {},
         {{"Name :", "Physics 1"},
          {"Total Essay Questions :", "3"},
          {"Answered Essay Questions :", "2"},
          {"Total Available Essay Marks :", "30.0"}}},
        {"both",
         takenExam({answer(normal, "D", "D")},
                   QList<AnsweredEssayquestion>{essayAnswer(10, false), essayAnswer(5.5, true)}),
         {{"Name :", "Physics 1"},
          {"Total OBJ Questions :", "1"},
          {"Total OBJ Sections :", "0"},
          {"Total OBJ Attempted :", "1"},
          {"Total OBJ Score :", "*"},
          {"Had Essay :", "Yes"}},
         {{"Total Essay Questions :", "2"},
          {"Answered Essay Questions :", "1"},
          {"Total Available Essay Marks :", "15.5"}}},
        {"an empty essay part",
         takenExam({answer(normal, "A", "B")}, QList<AnsweredEssayquestion>{}),
         {{"Name :", "Physics 1"},
          {"Total OBJ Questions :", "1"},
          {"Total OBJ Sections :", "0"},
          {"Total OBJ Attempted :", "1"},
          {"Total OBJ Score :", "*"},
          {"Had Essay :", "Yes"}},
         {{"Total Essay Questions :", "0"},
          {"Answered Essay Questions :", "0"},
          {"Total Available Essay Marks :", "0.0"}}},
        {"neither", takenExam({}, std::nullopt), {}, {}},
    };
}

class SubmitSummary : public testing::TestWithParam<SummaryCase>
{};

TEST_P(SubmitSummary, Cards)
{
    const SummaryCase &c = GetParam();
    SubmitLarge page(c.exam);
    EXPECT_EQ(page.objectiveRows(), c.objective);
    EXPECT_EQ(page.essayRows(), c.essay);
    EXPECT_EQ(page.eyeButton() != nullptr, !c.objective.isEmpty());
    ASSERT_NE(page.exitButton(), nullptr);
    EXPECT_EQ(page.exitButton()->label(), QStringLiteral("Exit"));
}

INSTANTIATE_TEST_SUITE_P(Lockdown, SubmitSummary, testing::ValuesIn(summaryCases()),
                         [](const testing::TestParamInfo<SummaryCase> &info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(SubmitScore, AnAnswerScoresOnlyWithAKeyItMatches)
{
    const QString normal = QStringLiteral("normal");
    struct Row
    {
        QList<Answer> answers;
        qint64 score;
    };
    for (const Row &row : {
             Row{{answer(normal, "F", "F")}, 0}, // unanswered, key not set
             Row{{answer(normal, "", "F")}, 0},
             Row{{answer(normal, "B", "B"), answer(normal, "F", "F"), answer(normal, "E", "E")}, 2},
             Row{{answer(QStringLiteral("section"), "A", "A")}, 0},
         }) {
        SubmitLarge page(takenExam(row.answers, std::nullopt));
        EXPECT_EQ(page.takenExam().score, row.score);
    }
}

TEST(SubmitScore, HiddenScoreShowsOneStarPerDigit)
{
    const QString normal = QStringLiteral("normal");
    QList<Answer> twelve;
    for (int i = 0; i < 12; ++i) {
        twelve << answer(normal, "A", "A");
    }
    SubmitLarge zero(takenExam({answer(normal, "A", "B")}, std::nullopt));
    EXPECT_EQ(zero.scoreText(), QStringLiteral("*"));
    SubmitLarge page(takenExam(twelve, std::nullopt));
    EXPECT_EQ(page.scoreText(), QStringLiteral("**"));
}

// The eye before, at and after the release time, with the local zone UTC+2.
class SubmitEye : public testing::Test
{
protected:
    void SetUp() override
    {
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "XXX-2");
        tzset();
        SnackBarHelper::setPresenter(
            [this](QWidget *, const SnackBarRequest &request) { m_messages << request.message; });
        SnackBarHelper::setClock([this] { return m_snackClock; });
    }
    void TearDown() override
    {
        SnackBarHelper::setPresenter({});
        SnackBarHelper::setClock({});
        DateTime::setClockForTesting({});
        if (m_oldTz.isEmpty()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", m_oldTz);
        }
        tzset();
    }

    void setNow(const DateTime &now)
    {
        const qint64 usecs = now.usecsSinceEpoch();
        DateTime::setClockForTesting([usecs] { return usecs; });
    }

    QByteArray m_oldTz;
    QStringList m_messages;
    std::chrono::milliseconds m_snackClock{100'000};
};

TEST_F(SubmitEye, BeforeAndAtTheReleaseTimeItSaysWhenInLocalTime)
{
    const QString normal = QStringLiteral("normal");
    SubmitLarge page(takenExam({answer(normal, "A", "A")}, std::nullopt));
    // Released 2026-03-06 23:30 UTC, which is Saturday 01:30 in UTC+2.
    const QString message = QStringLiteral(
        "Result cannot be viewed yet. OBJ result is available from Saturday, March 7, 2026");
    setNow(page.takenExam().objResult.addSecs(-3600));
    page.eyeButton()->click();
    setNow(page.takenExam().objResult);
    m_snackClock += std::chrono::seconds(3);
    page.eyeButton()->click();
    EXPECT_EQ(m_messages, (QStringList{message, message}));
    EXPECT_TRUE(page.isScoreHidden());
    EXPECT_EQ(page.scoreText(), QStringLiteral("*"));
}

TEST_F(SubmitEye, AfterTheReleaseTimeItShowsAndHides)
{
    const QString normal = QStringLiteral("normal");
    SubmitLarge page(takenExam({answer(normal, "A", "A")}, std::nullopt));
    setNow(page.takenExam().objResult.addUSecs(1));
    page.eyeButton()->click();
    EXPECT_FALSE(page.isScoreHidden());
    EXPECT_EQ(page.objectiveRows()[4].second, QStringLiteral("1"));
    page.eyeButton()->click();
    EXPECT_TRUE(page.isScoreHidden());
    EXPECT_EQ(page.objectiveRows()[4].second, QStringLiteral("*"));
    EXPECT_TRUE(m_messages.isEmpty());
}

// "Exit" and the back arrow, with pages below and as the only page.
class SubmitExit : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        RouteTable routes;
        routes.add(Routes::signInGate, [] {
            auto *gate = new QWidget;
            gate->setObjectName(QStringLiteral("gate"));
            return gate;
        });
        m_navigator.setRoutes(std::move(routes));
        m_navigator.resize(1000, 750);
        m_navigator.show();
    }

    void press(SubmitLarge *page)
    {
        if (GetParam()) {
            page->backButton()->click();
        } else {
            page->exitButton()->button()->click();
        }
        ManualTimers::settle();
    }

    Navigator m_navigator;
};

TEST_P(SubmitExit, WithPagesBelowReturnsToTheFirst)
{
    auto *home = new QWidget;
    m_navigator.setRoot(home);
    m_navigator.push(new QWidget);
    QPointer<SubmitLarge> page = new SubmitLarge(takenExam({}, std::nullopt));
    m_navigator.push(page);
    press(page);
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_EQ(m_navigator.currentWidget(), home);
    EXPECT_TRUE(page.isNull());
}

TEST_P(SubmitExit, AsTheOnlyPageTheSignInGateTakesItsPlace)
{
    QPointer<SubmitLarge> page = new SubmitLarge(takenExam({}, std::nullopt));
    m_navigator.setRoot(page);
    press(page);
    EXPECT_EQ(m_navigator.depth(), 1);
    ASSERT_NE(m_navigator.currentWidget(), nullptr);
    EXPECT_EQ(m_navigator.currentWidget()->objectName(), QStringLiteral("gate"));
    EXPECT_EQ(m_navigator.currentRouteName(), Routes::signInGate);
}

TEST_P(SubmitExit, ABackRequestOfTheWindowActsAsExit)
{
    QPointer<SubmitLarge> page = new SubmitLarge(takenExam({}, std::nullopt));
    m_navigator.setRoot(page);
    ManualTimers::settle();
    m_navigator.maybePop();
    ManualTimers::settle();
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_EQ(m_navigator.currentWidget()->objectName(), QStringLiteral("gate"));
}

INSTANTIATE_TEST_SUITE_P(Lockdown, SubmitExit, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "BackArrow" : "ExitButton");
                         });

} // namespace
