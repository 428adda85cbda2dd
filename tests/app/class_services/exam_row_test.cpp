/*
 * Checks the map forms of whole exams, answered essays and marked essays. examRow() is a valid row
 * and expectedExam() the record it must give; they're written out separately, so a change to one
 * needs the same change in the other. Exam::fromMap gets a fixed clock, so a fallback to the
 * present time can be compared exactly. The essay tables start from toMap() instead and so check
 * writing and reading together.
 */
#include "map_case.h"

#include "class_services/exam_records.h"
#include "class_services/taken_exam.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const DateTime kNow = DateTime::fromLocal(2026, 5, 1, 12, 0, 0).value();

DateTime nowClock()
{
    return kNow;
}

QVariantMap examRow()
{
    Question q;
    q.question = u"[]"_s;
    q.correctanswer = u"A"_s;
    // The times come in different spellings: 10:00 at +01:00 is 09:00 UTC, the same moment as
    // start_date.
    return M({{"name", u"Physics"_s},
              {"duration", 30},
              {"created_at", u"2026-03-01T08:00:00.000Z"_s},
              {"start_date", u"2026-03-06T09:00:00Z"_s},
              {"latest_time", u"2026-03-06T10:00:00+01:00"_s},
              {"pin", u"1234"_s},
              {"questions", QVariantList{q.toMap()}},
              {"type", u"downloaded"_s},
              {"shuffle", false},
              {"has_essay", false},
              {"essay", nullValue()},
              {"access_key", u"ABCDEFGH"_s},
              {"access_password", u"0123456789"_s},
              {"revoked", false},
              {"id", u"42"_s},
              {"obj_result", u"2026-03-07T00:00:00Z"_s},
              {"enable_face_monitor", true}});
}

Exam expectedExam()
{
    Exam e;
    e.name = u"Physics"_s;
    e.duration = 30;
    // The dates are given in UTC and then turned to local time, so the expected record doesn't
    // depend on the time zone the test runs in.
    e.createdAt = DateTime::fromUtc(2026, 3, 1, 8).value().toLocal();
    e.startDate = DateTime::fromUtc(2026, 3, 6, 9).value().toLocal();
    e.latestTime = DateTime::fromUtc(2026, 3, 6, 9).value().toLocal();
    e.pin = u"1234"_s;
    Question q;
    q.question = u"[]"_s;
    q.correctanswer = u"A"_s;
    e.questions = {q};
    // The row has no key for this flag, yet the record read from it must have it set.
    e.isComplete = true;
    e.type = u"downloaded"_s;
    e.shuffle = false;
    e.hasEssay = false;
    e.accessKey = u"ABCDEFGH"_s;
    e.accessPassword = u"0123456789"_s;
    e.revoked = false;
    e.id = u"42"_s;
    e.objResult = DateTime::fromUtc(2026, 3, 7).value().toLocal();
    e.enableFaceMonitor = true;
    return e;
}

Exam withObjResultNow(Exam e)
{
    e.objResult = kNow;
    return e;
}

TEST(ExamRow, FromMapTable)
{
    Essay essay;
    essay.name = u"Part B"_s;
    essay.duration = 20;
    Exam withEssay = expectedExam();
    withEssay.hasEssay = true;
    withEssay.essay = essay;
    Exam noId = expectedExam();
    noId.id.reset();
    Exam noFace = expectedExam();
    noFace.enableFaceMonitor = false;
    // The type must come from the row: a reader that put "downloaded" on every exam would pass the
    // other rows and fail this one.
    Exam madeByUser = expectedExam();
    madeByUser.type = u"madebyuser"_s;

    // runMapCases calls its function with the map alone, so the lambda supplies the clock.
    const auto fromMap = [](const QVariantMap &row) {
        return Exam::fromMap(row, nowClock);
    };
    // obj_result is lenient: missing, null or unreadable text such as "soon" gives the clock's
    // time. start_date has no such fallback: missing is a TypeError, and 06/03/2026, which isn't
    // an ISO date, a FormatError. A missing id stays absent, while a missing enable_face_monitor
    // reads as false.
    runMapCases<Exam>(
        {
            {"WholeRowInLocalTime", examRow(), Outcome::Ok, expectedExam()},
            {"KeepsTheRowsType", with(examRow(), "type", u"madebyuser"_s), Outcome::Ok, madeByUser},
            {"WithEssay", with(with(examRow(), "has_essay", true), "essay", essay.toMap()),
             Outcome::Ok, withEssay},
            {"IdMissing", without(examRow(), "id"), Outcome::Ok, noId},
            {"ObjResultMissingIsNow", without(examRow(), "obj_result"), Outcome::Ok,
             withObjResultNow(expectedExam())},
            {"ObjResultNullIsNow", with(examRow(), "obj_result", nullValue()), Outcome::Ok,
             withObjResultNow(expectedExam())},
            {"ObjResultEmptyIsNow", with(examRow(), "obj_result", u""_s), Outcome::Ok,
             withObjResultNow(expectedExam())},
            {"ObjResultNotADateIsNow", with(examRow(), "obj_result", u"soon"_s), Outcome::Ok,
             withObjResultNow(expectedExam())},
            {"FaceMonitorMissingIsFalse", without(examRow(), "enable_face_monitor"), Outcome::Ok,
             noFace},
            {"WithoutNameFails", without(examRow(), "name"), Outcome::TypeError},
            {"DurationAsTextFails", with(examRow(), "duration", u"30"_s), Outcome::TypeError},
            {"WithoutStartDateFails", without(examRow(), "start_date"), Outcome::TypeError},
            {"BadStartDateFails", with(examRow(), "start_date", u"06/03/2026"_s),
             Outcome::FormatError},
            {"QuestionNotAMapFails", with(examRow(), "questions", QVariantList{1}),
             Outcome::TypeError},
            {"EssayNotAMapFails", with(examRow(), "essay", u"x"_s), Outcome::TypeError},
            {"WithoutRevokedFails", without(examRow(), "revoked"), Outcome::TypeError},
        },
        fromMap);
}

TEST(ExamRow, ZoneLessTextIsLocalTime)
{
    const Exam exam =
        Exam::fromMap(with(examRow(), "start_date", u"2026-03-06T09:30:00"_s), nowClock);
    // Without a Z or an offset, 09:30 is taken as local wall clock time and isn't shifted.
    EXPECT_EQ(exam.startDate, DateTime::fromLocal(2026, 3, 6, 9, 30).value());
    EXPECT_FALSE(exam.startDate.isUtc());
}

AnsweredEssayService essayAnswers()
{
    EssayQuestion q;
    q.question = u"[]"_s;
    q.score = 10;
    AnsweredEssayquestion a;
    a.essayquestion = q;
    a.answer = uR"([{"insert":"My answer\n"}])"_s;
    a.isanswered = true;
    AnsweredEssayService s;
    s.name = u"Part B"_s;
    // The second answer is one not yet given, so the list holds both an answered and an unanswered
    // question.
    s.answers = {a, AnsweredEssayquestion{q, {}, false, std::nullopt}};
    // The last two arguments put the time 3 ms and 4 µs past the second, digits that a format with
    // milliseconds would lose in part.
    s.daytaken = DateTime::fromLocal(2026, 3, 6, 9, 1, 2, 3, 4).value();
    // Zero is a score, not the lack of one; noScore below stands for the absent case.
    s.score = 0;
    s.duration = 20;
    s.instruction = u"Answer two"_s;
    return s;
}

TEST(AnsweredEssayServiceMap, FromMapTable)
{
    const QVariantMap full = essayAnswers().toMap();
    AnsweredEssayService noScore = essayAnswers();
    noScore.score.reset();
    noScore.instruction.reset();
    AnsweredEssayService utc = essayAnswers();
    // Left in UTC, unlike the exam dates above: a daytaken text ending in Z isn't turned to local
    // time.
    utc.daytaken = DateTime::fromUtc(2026, 3, 6, 9).value();
    // Score and instruction may be null, but daytaken, answers and duration must be there. One
    // list element without its essayquestion fails the whole record.
    runMapCases<AnsweredEssayService>(
        {
            {"RoundTripToTheMicrosecond", full, Outcome::Ok, essayAnswers()},
            {"NullScoreAndInstruction",
             with(with(full, "score", nullValue()), "instruction", nullValue()), Outcome::Ok,
             noScore},
            {"DaytakenKeepsItsZone", with(full, "daytaken", u"2026-03-06T09:00:00Z"_s), Outcome::Ok,
             utc},
            {"BadDaytakenFails", with(full, "daytaken", u"today"_s), Outcome::FormatError},
            {"WithoutDaytakenFails", without(full, "daytaken"), Outcome::TypeError},
            {"WithoutAnswersFails", without(full, "answers"), Outcome::TypeError},
            {"AnswerWithoutEssayquestionFails",
             with(full, "answers", QVariantList{M({{"answer", u""_s}, {"isanswered", false}})}),
             Outcome::TypeError},
            {"WithoutDurationFails", without(full, "duration"), Outcome::TypeError},
        },
        AnsweredEssayService::fromMap);
    // Local time is written without a zone mark and with six decimals: 3 ms and 4 µs make .003004.
    EXPECT_EQ(full.value(u"daytaken"_s).toString(), u"2026-03-06T09:01:02.003004"_s);
}

TEST(MarkedEssayMap, FromMapTable)
{
    MarkedEssayQuestion marked;
    marked.answered = essayAnswers().answers.first();
    marked.generalComment = u"Good"_s;
    marked.finalScore = 7.5;
    MarkedEssay essay;
    essay.markedEssayQuestions = {marked};
    // The total is kept as given, not summed from the questions: 12.0 stands beside a single score
    // of 7.5 and must survive the round trip.
    essay.finalScore = 12.0;
    MarkedEssay noTotal = essay;
    noTotal.finalScore.reset();
    const QVariantMap full = essay.toMap();

    // A missing and a null total both read as absent and the integer 12 as 12.0, but the text "12"
    // isn't converted.
    runMapCases<MarkedEssay>(
        {
            {"RoundTrip", full, Outcome::Ok, essay},
            {"IntegerTotalReadAsDouble", with(full, "finalScore", 12), Outcome::Ok, essay},
            {"NullTotalIsAbsent", with(full, "finalScore", nullValue()), Outcome::Ok, noTotal},
            {"MissingTotalIsAbsent", without(full, "finalScore"), Outcome::Ok, noTotal},
            {"WithoutQuestionsFails", without(full, "markedEssayQuestions"), Outcome::TypeError},
            {"TotalAsTextFails", with(full, "finalScore", u"12"_s), Outcome::TypeError},
        },
        MarkedEssay::fromMap);

    MarkedEssayQuestion bare = marked;
    bare.generalComment.reset();
    bare.finalScore.reset();
    // The same leniency is checked one level down: comment and score may be missing from a marked
    // question, the answer it marks may not.
    runMapCases<MarkedEssayQuestion>(
        {
            {"WithoutCommentAndScore",
             without(without(marked.toMap(), "generalComment"), "finalScore"), Outcome::Ok, bare},
            {"WithoutAnsweredFails", without(marked.toMap(), "answered"), Outcome::TypeError},
        },
        MarkedEssayQuestion::fromMap);
}

} // namespace
