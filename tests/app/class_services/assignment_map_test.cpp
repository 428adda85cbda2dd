/*
 * Checks how assignments, their questions, and the answered and marked forms turn into QVariantMap
 * rows and back. Small builders make a sample record, toMap turns it into a row, and the tables
 * change that row a key or two at a time before fromMap reads it. Each case expects either an
 * equal record or a certain kind of error: a type error for a required key that is missing or
 * null, a format error for text that is there but can't be parsed. The builders return fresh
 * values and the clocks are fixed in the tests, so no case depends on another or on the time of
 * the run.
 */
#include "map_case.h"

#include "class_services/assignment_records.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The byte 0xfe never occurs in UTF-8, so a picture carried as plain text instead of Base64 would
// not come back equal.
const QByteArray kPicture("\x01\x02\x03\xfe", 4);

AssignmentQuestion essayQuestion()
{
    AssignmentQuestion q;
    q.instruction = u"Show working"_s;
    q.question = u"[]"_s;
    q.image = kPicture;
    q.iscomplete = true;
    // A fraction on purpose: marks keep their decimals through the row, unlike an assignment's
    // total score, which is cut to a whole number.
    q.marksAvailable = 2.5;
    return q;
}

ObjAssignmentQuestion objectiveQuestion()
{
    ObjAssignmentQuestion q;
    q.question = u"[]"_s;
    q.correctAnswer = u"B"_s;
    // Four different texts, so options that changed places in the map would make the round trip
    // fail.
    q.options.a = u"1"_s;
    q.options.b = u"2"_s;
    q.options.c = u"3"_s;
    q.options.d = u"4"_s;
    q.iscomplete = true;
    return q;
}

Assignment essayAssignment()
{
    Assignment a;
    a.id = u"7"_s;
    a.essayQuestions = QList<AssignmentQuestion>{essayQuestion()};
    a.name = u"Homework"_s;
    a.instruction = u"Do it"_s;
    // A whole number, because toMap writes the total as an integer: 7.0 comes back equal, while
    // 7.9 would come back as 7.
    a.totalPossibleScore = 7.0;
    // Built from UTC and then made local, so the text expected in the row is the same in whatever
    // time zone the test runs.
    a.dueDate = DateTime::fromUtc(2026, 4, 1, 23, 59).value().toLocal();
    a.accessKey = u"KEY12345"_s;
    a.accessPassword = u"PASS123456"_s;
    a.type = u"essay"_s;
    return a;
}

QVariantMap essayRow()
{
    // toMap writes no id, so it is added here to give fromMap a complete row. The true makes toMap
    // write the due date.
    return with(essayAssignment().toMap(u"teacher-1"_s, true), "id", u"7"_s);
}

TEST(AssignmentMap, ToMapWritesTheRow)
{
    Assignment a = essayAssignment();
    // The score is cut, not rounded: 7.9 must be written as 7, where rounding would give 8.
    a.totalPossibleScore = 7.9;
    const QVariantMap row = a.toMap(u"teacher-1"_s, true);
    EXPECT_EQ(row.value(u"total_possible_score"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.value(u"total_possible_score"_s).toLongLong(), 7);
    EXPECT_EQ(row.value(u"due_date"_s).toString(), u"2026-04-01T23:59:00.000Z"_s);
    EXPECT_EQ(row.value(u"created_by"_s).toString(), u"teacher-1"_s);
    // These keys must be missing altogether, not present with null.
    EXPECT_FALSE(row.contains(u"id"_s));
    EXPECT_FALSE(row.contains(u"isFinished"_s));
    EXPECT_EQ(row.value(u"questions"_s).toList().size(), 1);

    // A practice: the key is there, with null.
    const QVariantMap practice = a.toMap(u"teacher-1"_s, false);
    // Both checks are needed: value() gives an invalid QVariant for a missing key, and that also
    // counts as null.
    ASSERT_TRUE(practice.contains(u"due_date"_s));
    EXPECT_TRUE(practice.value(u"due_date"_s).isNull());

    // An essay assignment needs its list even as a practice: the flag is false here, so the
    // missing list alone causes the error.
    Assignment noList = a;
    noList.essayQuestions.reset();
    EXPECT_THROW(noList.toMap(u"t"_s, false), RecordTypeError);
    // The due date is required only when the flag asks for it, so the same record throws with true
    // and passes with false.
    Assignment noDue = a;
    noDue.dueDate.reset();
    EXPECT_THROW(noDue.toMap(u"t"_s, true), RecordTypeError);
    EXPECT_NO_THROW(noDue.toMap(u"t"_s, false));
}

TEST(AssignmentMap, FromMapTable)
{
    // The expected records start from this one and each leaves out or sets just what its case
    // changes in the row, so a field changed by mistake breaks the comparison.
    Assignment fromRow = essayAssignment();
    Assignment noDue = fromRow;
    noDue.dueDate.reset();
    Assignment noQuestions = fromRow;
    noQuestions.essayQuestions.reset();
    Assignment finished = fromRow;
    finished.isFinished = true;
    Assignment noKeys = fromRow;
    noKeys.accessKey.reset();
    noKeys.accessPassword.reset();
    noKeys.id.reset();

    Assignment objective;
    objective.id = u"8"_s;
    objective.objectiveQuestions = QList<ObjAssignmentQuestion>{objectiveQuestion()};
    objective.name = u"Quiz"_s;
    objective.instruction = u""_s;
    objective.totalPossibleScore = 1.0;
    objective.type = u"objective"_s;
    // Written as a practice, so its due date is null, matching the objective record, which has
    // none.
    const QVariantMap objectiveRow = with(objective.toMap(u"t"_s, false), "id", u"8"_s);

    Assignment otherType = fromRow;
    otherType.type = u"other"_s;
    // The row of this case still holds its questions. With a type that is neither essay nor
    // objective they are not read, so both lists stay absent.
    otherType.essayQuestions.reset();

    // runMapCases calls its reader with the map alone, so the flag for the due date is bound here.
    const auto withDue = [](const QVariantMap &m) {
        return Assignment::fromMap(m, true);
    };
    // A missing question list is accepted here and leaves the list absent, although toMap refuses
    // to write such a record. A list that is present is read strictly: one question without marks
    // fails the whole assignment.
    runMapCases<Assignment>(
        {
            {"EssayRow", essayRow(), Outcome::Ok, fromRow},
            {"ScoreSevenReadAsDouble", with(essayRow(), "total_possible_score", 7), Outcome::Ok,
             fromRow},
            {"EssayWithoutQuestionsHasNeitherList", without(essayRow(), "questions"), Outcome::Ok,
             noQuestions},
            {"IsFinishedRead", with(essayRow(), "isFinished", true), Outcome::Ok, finished},
            {"KeysAndIdMayBeAbsent",
             without(without(without(essayRow(), "access_key"), "access_password"), "id"),
             Outcome::Ok, noKeys},
            {"DueDateMissingIsAbsent", without(essayRow(), "due_date"), Outcome::Ok, noDue},
            {"OtherTypeHasNeitherList", with(essayRow(), "type", u"other"_s), Outcome::Ok,
             otherType},
            {"WithoutNameFails", without(essayRow(), "name"), Outcome::TypeError},
            {"WithoutScoreFails", without(essayRow(), "total_possible_score"), Outcome::TypeError},
            {"BadDueDateFails", with(essayRow(), "due_date", u"April"_s), Outcome::FormatError},
            {"QuestionWithoutMarksFails",
             with(essayRow(), "questions",
                  QVariantList{without(essayQuestion().toMap(), "marksAvailable")}),
             Outcome::TypeError},
        },
        withDue);

    // A practice row: the due date is ignored even when present.
    runMapCases<Assignment>({{"PracticeIgnoresDueDate", essayRow(), Outcome::Ok, noDue},
                             {"ObjectiveRow", objectiveRow, Outcome::Ok, objective}},
                            [](const QVariantMap &m) { return Assignment::fromMap(m, false); });
}

TEST(AssignmentQuestionMap, FromMapTable)
{
    AssignmentQuestion whole = essayQuestion();
    // The row holds the integer 3 and the record the double 3.0; whole numbers must be accepted
    // where a double is expected.
    whole.marksAvailable = 3.0;
    // The keys stay in the row with null, and both fields must come back absent rather than empty.
    AssignmentQuestion bare = essayQuestion();
    bare.instruction.reset();
    bare.image.reset();
    const QVariantMap full = essayQuestion().toMap();
    // The bad image is a string, so its type is right, but "%" is not in the Base64 alphabet. It
    // therefore gives a format error, while the missing question gives a type error.
    runMapCases<AssignmentQuestion>(
        {
            {"RoundTrip", full, Outcome::Ok, essayQuestion()},
            {"IntegerMarksReadAsDouble", with(full, "marksAvailable", 3), Outcome::Ok, whole},
            {"NullInstructionAndImage",
             with(with(full, "instruction", nullValue()), "image", nullValue()), Outcome::Ok, bare},
            {"BadImageFails", with(full, "image", u"%%%%"_s), Outcome::FormatError},
            {"WithoutQuestionFails", without(full, "question"), Outcome::TypeError},
        },
        AssignmentQuestion::fromMap);

    // The options are a map inside the map. Taking "A" out of it must fail the question just as
    // taking out all the options does.
    const QVariantMap objective = objectiveQuestion().toMap();
    runMapCases<ObjAssignmentQuestion>(
        {
            {"RoundTrip", objective, Outcome::Ok, objectiveQuestion()},
            {"OptionsWithoutAFails",
             with(objective, "options", without(objectiveQuestion().options.toMap(), "A")),
             Outcome::TypeError},
            {"WithoutOptionsFails", without(objective, "options"), Outcome::TypeError},
            {"WithoutCorrectAnswerFails", without(objective, "correctAnswer"), Outcome::TypeError},
        },
        ObjAssignmentQuestion::fromMap);
}

AnsweredAssignment essayAnswered()
{
    AnsweredAssignmentQuestion answer;
    answer.assignmentQuestion = essayQuestion();
    answer.answer = u"[]"_s;
    answer.isanswered = true;
    // Two different pictures, so the tests also notice a lost or swapped entry in the list.
    answer.image = {kPicture, QByteArray("x")};
    AnsweredAssignment a;
    a.name = u"Homework"_s;
    a.essayAnswers = QList<AnsweredAssignmentQuestion>{answer};
    a.studentId = u"S-1"_s;
    a.assignmentId = u"7"_s;
    a.instruction = u"Do it"_s;
    a.dueDate = DateTime::fromUtc(2026, 4, 1, 23, 59).value().toLocal();
    a.studentName = u"Ada"_s;
    a.type = u"essay"_s;
    // A day before the times the clocks below give, so a toMap that wrote this field instead of
    // asking the clock would be noticed.
    a.submittedAt = DateTime::fromLocal(2026, 3, 30, 10).value();
    return a;
}

TEST(AnsweredAssignmentMap, ToMapStampsSubmissionTimeNow)
{
    DateTime now = DateTime::fromUtc(2026, 3, 31, 8).value().toLocal();
    // Captures now by reference, so moving it on by one second changes what the clock says at the
    // next call: 08:00:00 for the first row, 08:00:01 for the second.
    const LocalClock clock = [&now] {
        return now;
    };
    const QVariantMap first = essayAnswered().toMap(clock);
    now = now.addSecs(1);
    const QVariantMap second = essayAnswered().toMap(clock);
    EXPECT_EQ(first.value(u"submittedAt"_s).toString(), u"2026-03-31T08:00:00.000Z"_s);
    EXPECT_EQ(second.value(u"submittedAt"_s).toString(), u"2026-03-31T08:00:01.000Z"_s);
    EXPECT_EQ(first.value(u"due_date"_s).toString(), u"2026-04-01T23:59:00.000Z"_s);
    // The assignment's id is not part of the row, so reading the row back can't restore it.
    EXPECT_FALSE(first.contains(u"assignmentId"_s));
    // The images are written as Base64 texts in their original order.
    EXPECT_EQ(first.value(u"answers"_s).toList().first().toMap().value(u"image"_s).toList(),
              (QVariantList{QString::fromLatin1(kPicture.toBase64()), u"eA=="_s}));

    // The record keeps the type "essay" but has no essay answers, which toMap must refuse.
    AnsweredAssignment noList = essayAnswered();
    noList.essayAnswers.reset();
    EXPECT_THROW(noList.toMap(clock), RecordTypeError);
}

TEST(AnsweredAssignmentMap, FromMapTable)
{
    const DateTime stamp = DateTime::fromUtc(2026, 3, 31, 8).value();
    const LocalClock clock = [stamp] {
        return stamp;
    };
    const QVariantMap full = essayAnswered().toMap(clock);

    // What the round trip should give: the sample without its assignmentId, and with the clock's
    // time as submittedAt in place of the sample's own.
    AnsweredAssignment expected = essayAnswered();
    // Cleared, not reset: the field is a plain string, so it comes back empty rather than absent.
    expected.assignmentId.clear();
    expected.submittedAt = stamp.toLocal();
    // The matching case sets submittedAt to null and removes student_id, so a null and a missing
    // key must both read as absent.
    AnsweredAssignment noSubmit = expected;
    noSubmit.submittedAt.reset();
    noSubmit.studentId.reset();
    AnsweredAssignment otherType = expected;
    otherType.type = u"other"_s;
    otherType.essayAnswers.reset();

    // Unlike an assignment without questions, an essay without answers fails. With another type
    // the answers still in the row are ignored. A fault in one answer, such as no image list or an
    // image that isn't Base64, fails the whole record.
    runMapCases<AnsweredAssignment>(
        {
            {"RoundTripHasNoAssignmentId", full, Outcome::Ok, expected},
            {"SubmittedAtAndStudentIdMayBeAbsent",
             without(with(full, "submittedAt", nullValue()), "student_id"), Outcome::Ok, noSubmit},
            {"OtherTypeHasNeitherList", with(full, "type", u"other"_s), Outcome::Ok, otherType},
            {"EssayWithoutAnswersFails", without(full, "answers"), Outcome::TypeError},
            {"WithoutDueDateFails", without(full, "due_date"), Outcome::TypeError},
            {"WithoutStudentNameFails", without(full, "student_name"), Outcome::TypeError},
            {"AnswerWithoutImageListFails",
             with(full, "answers",
                  QVariantList{without(essayAnswered().essayAnswers->first().toMap(), "image")}),
             Outcome::TypeError},
            {"AnswerImageNotBase64Fails",
             with(full, "answers",
                  QVariantList{with(essayAnswered().essayAnswers->first().toMap(), "image",
                                    QVariantList{u"@@"_s})}),
             Outcome::FormatError},
        },
        AnsweredAssignment::fromMap);
}

TEST(MarkedAssignmentMap, FromMapTable)
{
    MarkedAssignmentQuestion q;
    q.answered = essayAnswered().essayAnswers->first();
    q.generalComment = u"Well argued"_s;
    q.finalScore = 2.0;
    MarkedAssignment m;
    m.markedAssignmentQuestions = {q};
    m.finalScore = 2.0;
    // The total may be absent, as when the row holds null for it; the question's own score stays
    // in place.
    MarkedAssignment noTotal = m;
    noTotal.finalScore.reset();
    const QVariantMap full = m.toMap();
    // The integer 2 must read as the double 2.0. The total may be null, but the list of marked
    // questions is required.
    runMapCases<MarkedAssignment>(
        {
            {"RoundTrip", full, Outcome::Ok, m},
            {"IntegerTotal", with(full, "finalScore", 2), Outcome::Ok, m},
            {"NullTotal", with(full, "finalScore", nullValue()), Outcome::Ok, noTotal},
            {"WithoutListFails", without(full, "markedAssignmentQuestions"), Outcome::TypeError},
        },
        MarkedAssignment::fromMap);

    // No images are set, so this also covers an answer without pictures. Its userAnswer is
    // required text: null fails here, where a null total above was accepted.
    ObjAnsweredAssignmentQuestion objective;
    objective.assignmentQuestion = objectiveQuestion();
    objective.userAnswer = u"C"_s;
    objective.isanswered = true;
    runMapCases<ObjAnsweredAssignmentQuestion>(
        {
            {"RoundTripWithNoImages", objective.toMap(), Outcome::Ok, objective},
            {"UserAnswerNullFails", with(objective.toMap(), "userAnswer", nullValue()),
             Outcome::TypeError},
        },
        ObjAnsweredAssignmentQuestion::fromMap);
}

} // namespace
