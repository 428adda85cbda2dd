#include "backend_relay.h"
#include "marking_support.h"
#include "ui_test_support.h"

#include "class_services/map_fields.h"
#include "controls/general_comment_field.h"
#include "controls/lazy_card_list.h"
#include "lists/student_exam_tile.h"
#include "marking/mark_essay.h"
#include "marking/mark_essay_list.h"
#include "marking/view_marked_essay.h"
#include "marking/view_marked_essay_list.h"
#include "providers/question_panel.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client_fake.h"
#include "richtext/controller.h"

#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include <QCoro/QCoroTimer>

#include <deque>

using namespace Qt::Literals::StringLiterals;
using richtext::Delta;

namespace {

// A backend that answers selects with the given stored marking (or none) and updates with one
// changed row, recording what was sent.
class MarkingScreens : public ViewerFixture
{
protected:
    void SetUp() override
    {
        ViewerFixture::SetUp();
        m_backend.setHandler([this](const Query &query) {
            if (query.method() == Query::Method::Select) {
                const QJsonValue row = m_stored
                                           ? QJsonValue(QJsonObject{{u"marked_essay"_s, *m_stored}})
                                           : QJsonValue(QJsonValue::Null);
                return QueryResult(QueryResponse{row, {}, {}});
            }
            return QueryResult(QueryResponse{{}, 1, {}});
        });
        setAppBackendClient(&m_backend);
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        ViewerFixture::TearDown();
    }

    QList<Query> updates() const
    {
        QList<Query> out;
        for (const Query &query : m_backend.executed()) {
            if (query.method() == Query::Method::Update) {
                out << query;
            }
        }
        return out;
    }

    MarkEssayList *openList(std::optional<QList<AnsweredEssayquestion>> answers)
    {
        auto *page =
            push(new MarkEssayList(std::move(answers), u"student-1"_s, u"STU-0042"_s, u"exam-1"_s));
        EXPECT_TRUE(processUntil([page] { return !page->isLoading(); }));
        settle();
        return page;
    }

    MarkEssay *markPage(double worth, std::optional<double> saved = std::nullopt)
    {
        MarkedEssay marking =
            unmarked({answeredQuestion(essayQuestion(u"Q"_s, worth), doc(u"An answer"_s))});
        marking.markedEssayQuestions[0].finalScore = saved;
        return push(new MarkEssay(marking, 0, u"student-1"_s, u"exam-1"_s));
    }

    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }

    FakeBackendClient m_backend;
    std::optional<QJsonObject> m_stored;
};

struct ScoreCase
{
    const char *name;
    const char *typed;
    double score;
    const char *field;
};

void PrintTo(const ScoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScoreField : public MarkingScreens, public testing::WithParamInterface<ScoreCase>
{};

TEST_P(ScoreField, TypedScoresAreClampedToTheQuestionsMarks)
{
    const ScoreCase &c = GetParam();
    MarkEssay *page = markPage(10, 4.0);
    EXPECT_EQ(page->scoreField()->text(), u"4.00"_s);
    type(page->scoreField(), QString::fromUtf8(c.typed));
    EXPECT_DOUBLE_EQ(page->score(), c.score);
    EXPECT_EQ(page->scoreField()->text(), QString::fromUtf8(c.field));
    EXPECT_EQ(page->slider()->value(), qRound(c.score / 10 * MarkEssay::kSliderSteps));
}

INSTANTIATE_TEST_SUITE_P(Typing, ScoreField,
                         testing::Values(ScoreCase{"LettersAreRefusedAsTyped", "abc", 4.0, ""},
                                         ScoreCase{"AboveTheMarks", "12", 10.0, "10.0"},
                                         ScoreCase{"Negative", "-2", 0.0, "0.0"},
                                         ScoreCase{"KeptAsTyped", "7.25", 7.25, "7.25"},
                                         ScoreCase{"BlanksAround", " 3.5 ", 3.5, " 3.5 "},
                                         ScoreCase{"NegativeZero", "-0", 0.0, "-0"}),
                         [](const testing::TestParamInfo<ScoreCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MarkingScreens, TheSliderShowsOneDecimalAndTheSaveStoresWhatItShows)
{
    MarkEssay *page = markPage(10);
    EXPECT_EQ(page->scoreField()->text(), u"0.00"_s);
    page->slider()->setValue(63333);
    EXPECT_EQ(page->scoreField()->text(), u"6.3"_s);
    EXPECT_DOUBLE_EQ(page->score(), 6.3);
    QTest::keyClicks(page->commentField()->editor(), u"  Clear and short.  "_s);
    press(page, u"saveMarking"_s);
    settle();
    const MarkedEssayQuestion saved = page->marking().markedEssayQuestions.at(0);
    EXPECT_EQ(saved.finalScore, 6.3);
    EXPECT_EQ(saved.generalComment, u"Clear and short."_s);
    EXPECT_EQ(page->marking().finalScore, 6.3);
    ASSERT_EQ(updates().size(), 1);
    EXPECT_TRUE(updates().first().body().contains("\"finalScore\":6.3"));
    EXPECT_EQ(m_snackBars, QStringList{u"Saved Successfully"_s});
    EXPECT_FALSE(page->isSaving());
}

TEST_F(MarkingScreens, AQuestionWorthNothingKeepsItsScoreAtZero)
{
    MarkEssay *page = markPage(0);
    EXPECT_FALSE(page->slider()->isEnabled());
    type(page->scoreField(), u"5"_s);
    EXPECT_EQ(page->score(), 0.0);
    EXPECT_EQ(page->scoreField()->text(), u"0.0"_s);
}

TEST_F(MarkingScreens, LeavingWithoutSavingHandsBackTheMarkingAsItCame)
{
    MarkedEssay marking = unmarked({answeredQuestion(essayQuestion(u"Q"_s, 10), doc(u"A"_s))});
    marking.markedEssayQuestions[0].finalScore = 2.0;
    marking.finalScore = 2.0;
    auto *page = new MarkEssay(marking, 0, u"student-1"_s, u"exam-1"_s);
    RouteResult result;
    awaitRoute(navigator().push(page), &result);
    settle();
    type(page->scoreField(), u"9"_s);
    QTest::keyClicks(page->commentField()->editor(), u"unsaved"_s);
    page->answerController()->setSelection({0, 1});
    page->closeWithMarking();
    ASSERT_TRUE(processUntil([&result] { return result.closed; }));
    EXPECT_EQ(handedBack(result), marking);
    EXPECT_TRUE(updates().isEmpty());
}

struct WordCase
{
    const char *name;
    const char16_t *text;
    int words;
};

void PrintTo(const WordCase &c, std::ostream *os)
{
    *os << c.name;
}

class WordCount : public testing::TestWithParam<WordCase>
{};

TEST_P(WordCount, CountsThePiecesBetweenBlanks)
{
    EXPECT_EQ(MarkEssay::computeWordCount(QString::fromUtf16(GetParam().text)), GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WordCount,
    testing::Values(WordCase{"Empty", u"\n", 0},
                    WordCase{"LineBreaksAndRunsOfBlanks", u"one two\nthree  four\n", 4},
                    WordCase{"BlanksOnly", u"   \t \n\n", 0},
                    WordCase{"AnEmbedIsAWord", u"a \uFFFC b\n", 3},
                    WordCase{"EmbedsTouchingTextJoinIt", u"x\uFFFC\uFFFC y\n", 2},
                    WordCase{"LeadingAndTrailingBlanks", u"  lone  \n", 1},
                    WordCase{"ANonBreakingSpaceIsWhiteSpaceToo", u"a\u00A0b \u00A0 c\n", 3}),
    [](const testing::TestParamInfo<WordCase> &info) { return std::string(info.param.name); });

TEST_F(MarkingScreens, TheMarkingPageCountsWordsOnceAndShowsAnUnreadableAnswerEmpty)
{
    MarkedEssay marking =
        unmarked({answeredQuestion(essayQuestion(u"Q"_s, 10),
                                   Delta()
                                       .insert(u"two words\n"_s)
                                       .insert(richtext::Embed(u"fraction"_s, u"{}"_s))
                                       .insert(u" more  here\n"_s)
                                       .toJson()),
                  answeredQuestion(essayQuestion(u"Q2"_s, 10), u"{not json"_s)});
    auto *page = push(new MarkEssay(marking, 0, u"s"_s, u"e"_s));
    EXPECT_EQ(page->wordCount(), 5);
    EXPECT_EQ(page->findChild<QLabel *>(u"wordCount"_s)->text(), u"Word count: 5"_s);

    // An answer that cannot be read shows empty, counts 0, and is written back as it was.
    auto *unreadable = push(new MarkEssay(marking, 1, u"s"_s, u"e"_s));
    EXPECT_EQ(unreadable->wordCount(), 0);
    EXPECT_EQ(unreadable->answerController()->plainText(), u"\n"_s);
    press(unreadable, u"saveMarking"_s);
    settle();
    EXPECT_EQ(unreadable->marking().markedEssayQuestions.at(1).answered.answer, u"{not json"_s);
}

TEST_F(MarkingScreens, TheOverviewTotalsItsCardsAndTicksAnsweredOnes)
{
    QList<AnsweredEssayquestion> answers = threeAnswers();
    answers.append(answeredQuestion(essayQuestion(u"Four"_s, 2.5), doc(u" "_s)));
    MarkEssayList *page = openList(answers);
    EXPECT_EQ(page->finalScoreText(), u"Final Score: 0.00 out of 30.0"_s);
    EXPECT_EQ(page->studentIdText(), u"STU-0042"_s);
    ASSERT_EQ(page->cards()->count(), 4);
    QStringList scores;
    QList<bool> ticks;
    QList<int> questionLefts;
    for (int i = 0; i < 4; ++i) {
        QWidget *card = page->cards()->card(i);
        ASSERT_NE(card, nullptr);
        scores << card->findChild<QLabel *>(u"essayCardMarks"_s)->text();
        ticks << (card->findChild<QLabel *>(u"essayCardAnswered"_s) != nullptr);
        card->layout()->activate();
        questionLefts << card->findChild<QWidget *>(u"essayStrip"_s)->x();
    }
    // Answered or not, the questions start at one line: an unanswered card keeps the tick's room.
    EXPECT_GT(questionLefts.first(), 0);
    EXPECT_EQ(questionLefts.count(questionLefts.first()), 4) << questionLefts.size();
    EXPECT_EQ(scores, (QStringList{u"Score: 0.00 / 10.0"_s, u"Score: 0.00 / 7.5"_s,
                                   u"Score: 0.00 / 10.0"_s, u"Score: 0.00 / 2.5"_s}));
    // Text, an empty document, never opened, blanks in a document.
    EXPECT_EQ(ticks, (QList<bool>{true, false, false, true}));
    // The new marking was stored once, without releasing it.
    ASSERT_EQ(updates().size(), 1);
    EXPECT_FALSE(updates().first().body().contains("essay_is_marked"));
}

TEST_F(MarkingScreens, TheOverviewTakesTheReturnedEntryAndItsTotal)
{
    MarkEssayList *page = openList(threeAnswers());
    page->markEssay(1);
    settle();
    auto *marking = qobject_cast<MarkEssay *>(top());
    ASSERT_NE(marking, nullptr);
    type(marking->scoreField(), u"6.5"_s);
    press(marking, u"saveMarking"_s);
    settle();
    marking->closeWithMarking();
    ASSERT_TRUE(processUntil([this, page] { return top() == page; }));
    settle();
    EXPECT_EQ(page->marking().markedEssayQuestions.at(1).finalScore, 6.5);
    EXPECT_EQ(page->marking().finalScore, 6.5);
    EXPECT_EQ(page->finalScoreText(), u"Final Score: 6.50 out of 27.5"_s);
    EXPECT_EQ(page->cards()->card(1)->findChild<QLabel *>(u"essayCardMarks"_s)->text(),
              u"Score: 6.50 / 7.5"_s);

    // A visit left without saving changes nothing.
    page->markEssay(0);
    settle();
    marking = qobject_cast<MarkEssay *>(top());
    ASSERT_NE(marking, nullptr);
    type(marking->scoreField(), u"9"_s);
    marking->closeWithMarking();
    ASSERT_TRUE(processUntil([this, page] { return top() == page; }));
    EXPECT_EQ(page->marking().markedEssayQuestions.at(0).finalScore, std::nullopt);
    EXPECT_EQ(page->finalScoreText(), u"Final Score: 6.50 out of 27.5"_s);
}

// The application's backend over a network where an update can be slow: each update waits the
// next of slowUpdates (none once they are used up) before it reaches the server, here the inner
// client's handler. Everything else goes through at once.
class SlowUpdates final : public BackendRelay
{
public:
    using BackendRelay::BackendRelay;

    std::deque<std::chrono::milliseconds> slowUpdates;
    int onTheWay = 0; // updates sent that have not reached the server yet

    QCoro::Task<QueryResult> execute(Query query) override
    {
        if (query.method() == Query::Method::Update) {
            ++onTheWay;
            if (!slowUpdates.empty()) {
                const std::chrono::milliseconds delay = slowUpdates.front();
                slowUpdates.pop_front();
                co_await QCoro::sleepFor(delay);
            }
            --onTheWay;
        }
        QueryResult result = co_await server().execute(std::move(query));
        co_return result;
    }
};

// A server that keeps the marking of the row as each update reaches it, behind a network where
// updates can be slow.
class SlowMarkingSaves : public MarkingScreens
{
protected:
    void SetUp() override
    {
        MarkingScreens::SetUp();
        m_backend.setHandler([this](const Query &query) {
            if (query.method() == Query::Method::Select) {
                const QJsonValue row = m_stored
                                           ? QJsonValue(QJsonObject{{u"marked_essay"_s, *m_stored}})
                                           : QJsonValue(QJsonValue::Null);
                return QueryResult(QueryResponse{row, {}, {}});
            }
            m_stored =
                QJsonDocument::fromJson(query.body()).object().value(u"marked_essay"_s).toObject();
            return QueryResult(QueryResponse{{}, 1, {}});
        });
        setAppBackendClient(&m_network);
    }

    // The marking the row holds.
    MarkedEssay stored() const
    {
        return MarkedEssay::fromMap(m_stored.value_or(QJsonObject()).toVariantMap());
    }

    SlowUpdates m_network{m_backend};
};

// The teacher saves one answer, goes back while that save is slow, then marks and saves another:
// whatever order the network takes, the row ends with both answers' marks.
TEST_F(SlowMarkingSaves, ASlowSaveIsNotOvertakenByTheNextAnswersSave)
{
    MarkEssayList *list = openList(threeAnswers());
    m_network.slowUpdates = {std::chrono::milliseconds(600)};

    list->markEssay(0);
    settle();
    auto *first = qobject_cast<MarkEssay *>(top());
    ASSERT_NE(first, nullptr);
    type(first->scoreField(), u"3"_s);
    press(first, u"saveMarking"_s);
    first->closeWithMarking();
    ASSERT_TRUE(processUntil([this, list] { return top() == list; }));
    settle();
    EXPECT_EQ(list->marking().markedEssayQuestions.at(0).finalScore, 3.0);

    list->markEssay(1);
    settle();
    auto *second = qobject_cast<MarkEssay *>(top());
    ASSERT_NE(second, nullptr);
    type(second->scoreField(), u"5"_s);
    press(second, u"saveMarking"_s);
    second->closeWithMarking();
    ASSERT_TRUE(processUntil([this, list] { return top() == list; }));
    ASSERT_TRUE(processUntil([this] { return m_network.onTheWay == 0; }));
    settle();

    EXPECT_EQ(stored().markedEssayQuestions.at(0).finalScore, 3.0);
    EXPECT_EQ(stored().markedEssayQuestions.at(1).finalScore, 5.0);
    EXPECT_EQ(stored().finalScore, 8.0);
    EXPECT_EQ(list->marking(), stored());
    EXPECT_EQ(m_snackBars, (QStringList{u"Saved Successfully"_s, u"Saved Successfully"_s}));
}

TEST_F(MarkingScreens, AStoredMarkingWinsOverTheAnswersGiven)
{
    MarkedEssay stored = unmarked({answeredQuestion(essayQuestion(u"Stored"_s, 10), QString()),
                                   answeredQuestion(essayQuestion(u"Stored 2"_s, 10), QString())});
    stored.markedEssayQuestions[0].finalScore = 10.0;
    stored.finalScore = 10.0;
    m_stored = QJsonDocument::fromJson(MapFields::jsonText(stored.toMap()).toUtf8()).object();
    MarkEssayList *page = openList(threeAnswers());
    EXPECT_EQ(page->marking(), stored);
    EXPECT_EQ(page->finalScoreText(), u"Final Score: 10.00 out of 20.0"_s);
    EXPECT_TRUE(updates().isEmpty());
}

// How the first store of a new marking ends: it lands, the request fails once (and is sent
// again), every send of the first visit fails, the server changes no row, or the server stores it
// and the answer is lost on the way back.
enum class FirstStore { Lands, FailsOnce, Fails, Refused, AnswerLost };

struct FirstStoreCase
{
    const char *name;
    FirstStore outcome;
    const char16_t *chipAfterFirstVisit;
    int stores; // updates sent over both visits
};

void PrintTo(const FirstStoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class FirstStoreOfAMarking : public MarkingScreens,
                             public testing::WithParamInterface<FirstStoreCase>
{};

// A submission opened from its tile, closed, and opened again: the tile shows a score only for a
// marking that reached the server, and every visit shows the answers ready to be marked.
TEST_P(FirstStoreOfAMarking, TheTileShowsAScoreOnlyOnceStoredAndOpensTheAnswersAgain)
{
    const FirstStoreCase &c = GetParam();
    int stores = 0;
    bool firstVisit = true;
    m_backend.setHandler([this, &stores, &firstVisit, &c](const Query &query) {
        if (query.method() == Query::Method::Select) {
            const QJsonValue row = m_stored
                                       ? QJsonValue(QJsonObject{{u"marked_essay"_s, *m_stored}})
                                       : QJsonValue(QJsonValue::Null);
            return QueryResult(QueryResponse{row, {}, {}});
        }
        const bool first = stores++ == 0;
        if ((first && c.outcome == FirstStore::FailsOnce) ||
            (firstVisit && c.outcome == FirstStore::Fails)) {
            return QueryResult(BackendError::socket(u"offline"_s));
        }
        if (first && c.outcome == FirstStore::Refused) {
            return QueryResult(QueryResponse{{}, 0, {}});
        }
        m_stored =
            QJsonDocument::fromJson(query.body()).object().value(u"marked_essay"_s).toObject();
        if (first && c.outcome == FirstStore::AnswerLost) {
            return QueryResult(BackendError::socket(u"connection reset"_s));
        }
        return QueryResult(QueryResponse{{}, 1, {}});
    });
    QVariantList answers;
    for (const AnsweredEssayquestion &answer : threeAnswers()) {
        answers << answer.toMap();
    }
    const QVariantMap row{
        {u"exam_id"_s, u"exam-1"_s},
        {u"student_id"_s, u"STU-0042"_s},
        {u"student_name"_s, u"Ada"_s},
        {u"submitted_by"_s, u"student-1"_s},
        {u"essay_answers"_s, QVariantMap{{u"name"_s, u"Biology"_s},
                                         {u"answers"_s, answers},
                                         {u"daytaken"_s, u"2030-01-01T10:00:00.000"_s},
                                         {u"duration"_s, 30}}}};
    QWidget *list = push(new QWidget);
    auto *tile = new StudentExamTile(row, 0, u"Biology"_s, list);
    ASSERT_EQ(tile->chipText(), u"Essay Score: Not marked"_s);

    for (const QString &chip :
         {QString::fromUtf16(c.chipAfterFirstVisit), u"Essay Score: 0.00"_s}) {
        tile->markEssay();
        ASSERT_TRUE(processUntil([this] {
            auto *overview = qobject_cast<MarkEssayList *>(top());
            return overview && !overview->isLoading();
        }));
        auto *overview = qobject_cast<MarkEssayList *>(top());
        EXPECT_EQ(overview->cards()->count(), 3);
        EXPECT_TRUE(overview->doneButton()->isEnabled());
        EXPECT_EQ(overview->finalScoreText(), u"Final Score: 0.00 out of 27.5"_s);
        overview->closeWithMarking();
        ASSERT_TRUE(processUntil([this, list] { return top() == list; }));
        settle();
        EXPECT_EQ(tile->chipText(), chip);
        firstVisit = false;
    }
    EXPECT_EQ(stores, c.stores);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FirstStoreOfAMarking,
    testing::Values(FirstStoreCase{"Lands", FirstStore::Lands, u"Essay Score: 0.00", 1},
                    // Sent again, the same marking lands.
                    FirstStoreCase{"FailsOnce", FirstStore::FailsOnce, u"Essay Score: 0.00", 2},
                    // Three sends on the first visit, one on the second.
                    FirstStoreCase{"Fails", FirstStore::Fails, u"Essay Score: Not marked", 4},
                    FirstStoreCase{"Refused", FirstStore::Refused, u"Essay Score: Not marked", 2},
                    // Sent again, the same marking leaves the row as one send does, and opened
                    // again, the stored marking is read: nothing is stored a third time.
                    FirstStoreCase{"AnswerLost", FirstStore::AnswerLost, u"Essay Score: 0.00", 2}),
    [](const testing::TestParamInfo<FirstStoreCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(MarkingScreens, TheViewerShowsTotalsMarksCommentsAndScores)
{
    MarkedEssay marking = unmarked(threeAnswers());
    marking.markedEssayQuestions[0].finalScore = 6.5;
    marking.markedEssayQuestions[0].generalComment = u""_s;
    marking.markedEssayQuestions[1].finalScore = 3.0;
    marking.markedEssayQuestions[1].answered.answer = u"[not a document"_s;
    marking.markedEssayQuestions[1].generalComment = u"Too short"_s;
    marking.finalScore = 9.5;
    auto *list = push(new ViewMarkedEssayList(marking));
    EXPECT_EQ(list->totalText(), u"Total Score:  9.50"_s);
    ASSERT_NE(list->cards()->card(1), nullptr);
    EXPECT_EQ(list->cards()->card(1)->findChild<QLabel *>(u"essayCardMarks"_s)->text(),
              u"Total Available Marks: 7.5"_s);

    marking.finalScore.reset();
    auto *noTotal = push(new ViewMarkedEssayList(marking));
    EXPECT_EQ(noTotal->totalText(), u"Total Score:  0.00"_s);

    noTotal->openEssay(2);
    settle();
    auto *never = qobject_cast<ViewMarkedEssay *>(top());
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(never->commentField()->text(), u"No Comment Available"_s);
    EXPECT_TRUE(never->commentField()->editor()->isReadOnly());
    EXPECT_EQ(never->scoreText(), u"0.00"_s);
    EXPECT_EQ(never->questionPanel()->scoreText(), u"Score Possible: 10.0"_s);

    auto *emptied = push(new ViewMarkedEssay(marking.markedEssayQuestions.at(0)));
    EXPECT_EQ(emptied->commentField()->text(), QString());
    EXPECT_EQ(emptied->scoreText(), u"6.50"_s);

    auto *unreadable = push(new ViewMarkedEssay(marking.markedEssayQuestions.at(1)));
    EXPECT_EQ(unreadable->answerController()->plainText(), u"\n"_s);
    EXPECT_EQ(unreadable->commentField()->text(), u"Too short"_s);
    EXPECT_EQ(unreadable->scoreText(), u"3.00"_s);
}

} // namespace
