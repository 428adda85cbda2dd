/*
 * Builds fixed, filled-in exam and assignment records, so that a test can write one and later
 * compare what it reads with an equal one. Calls with the same arguments give equal values, and
 * each call returns a fresh object that the caller may change. Larger records are assembled from
 * smaller ones: question() goes into answer() and exam(), and answer() goes into takenExam(). A
 * change to a small builder therefore reaches the records that contain it.
 */
#pragma once

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "class_services/recycled.h"
#include "class_services/suspicion.h"
#include "class_services/taken_exam.h"
#include "class_services/time_values.h"

// Fully populated records for the stored-form tests: every optional field set, local and
// UTC times (whole milliseconds: the stored date-time keeps no more), bytes that are not text.
namespace Samples {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The explicit length is needed because the data has a zero byte at index 8. Measured as a C
// string it would end there and lose its last two bytes.
inline const QByteArray kImage("\x89PNG\r\n\x1a\n\x00\xff", 10);

// Callers pass different minutes for different fields, so a record whose times were swapped would
// no longer compare equal. localTime(1, 7) gives 09:01:30.007, which also shows whether the
// leading zeros of the milliseconds survive.
inline DateTime localTime(int minute, int msec = 250)
{
    return DateTime::fromLocal(2026, 3, 6, 9, minute, 30, msec).value();
}

inline Options options()
{
    return Options{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
}

inline Question question()
{
    Question q;
    q.instruction = u"Read carefully"_s;
    q.question = uR"([{"insert":"x²?\n"}])"_s;
    q.options = options();
    q.iseanoption = true;
    q.iscomplete = true;
    q.correctanswer = u"E"_s;
    q.image = kImage;
    return q;
}

// The given answer D differs from the correct answer E in question(), so mixing up the two would
// be noticed. The five strike-through flags match the five options and read differently backwards,
// so a reversed list would show as well.
inline Answer answer()
{
    Answer a;
    a.question = question();
    a.useranswer = u"D"_s;
    a.isanswered = true;
    a.boolsforstrikethrough = {false, true, false, false, true};
    return a;
}

inline EssayQuestion essayQuestion()
{
    return EssayQuestion{u"Explain"_s, u"[]"_s, kImage, true, 12.5};
}

// The second question is default-built, to check that an element with nothing filled in keeps its
// place beside a full one.
inline Essay essay()
{
    return Essay{u"Part B"_s, {essayQuestion(), EssayQuestion{}}, 40, u"Answer all"_s};
}

inline Exam exam()
{
    Exam e;
    e.name = u"Physics"_s;
    e.duration = 45;
    e.createdAt = localTime(1, 7);
    // UTC here and local time in createdAt, so one record carries both kinds.
    e.startDate = localTime(2).toUtc();
    e.pin = u"0000"_s;
    Question section;
    section.type = u"section"_s;
    e.questions = {question(), section};
    e.isComplete = true;
    e.latestTime = localTime(3);
    e.type = u"downloaded"_s;
    e.hasEssay = true;
    e.essay = essay();
    e.accessKey = u"ABCDEFGH"_s;
    e.accessPassword = u"0123456789"_s;
    e.id = u"42"_s;
    e.objResult = localTime(4);
    return e;
}

inline AnsweredEssayquestion answeredEssayQuestion()
{
    return AnsweredEssayquestion{essayQuestion(), u"[]"_s, true, std::nullopt};
}

inline AnsweredEssayService answeredEssay()
{
    return AnsweredEssayService{u"Part B"_s,    {answeredEssayQuestion()}, localTime(5, 1), 0, 40,
                                u"Answer all"_s};
}

inline SuspicionReport suspicion()
{
    SuspicionReport r;
    r.blurCount = 2;
    r.blurTimes = {localTime(6, 11), localTime(7)};
    // The 1500 ms entry is not a whole number of seconds, so the stored form has to keep
    // milliseconds. The map form of the same report rounds to seconds.
    r.blurDurations = {1500ms, 250ms};
    // A double just below 0.8 that needs all sixteen digits. Written with fewer, it would read
    // back as another number and fail the comparison.
    r.suspicionScore = 0.7999999999999999;
    r.suspicionLevel = u"medium"_s;
    r.suspicionReasons = {u"Multiple blurs in <10 seconds"_s};
    r.exitReason = u"blur-timeout"_s;
    return r;
}

inline FaceSuspicionReport faceSuspicion()
{
    return FaceSuspicionReport{1, {localTime(8).toUtc()}, 0.25, u"low"_s, {u"No face"_s}};
}

inline TakenExam takenExam()
{
    TakenExam t;
    t.examName = u"Physics"_s;
    t.answers = {answer(), Answer{}};
    t.score = 1;
    t.daytaken = localTime(9, 3);
    t.essayAnswers = answeredEssay();
    t.studentId = u"S-1"_s;
    t.examId = u"42"_s;
    t.studentName = u"Ada"_s;
    t.objResult = localTime(10);
    t.objSuspicion = suspicion();
    // Differs from objSuspicion in the exit reason alone, so an exchange of the two reports would
    // be noticed.
    t.essaySuspicion = suspicion().copyWithExit(u"timeout"_s);
    t.faceMonitorUsed = true;
    t.objFaceSuspicion = faceSuspicion();
    t.essayFaceSuspicion = faceSuspicion();
    t.submittedAt = localTime(11);
    t.lastError = u"No internet connection"_s;
    return t;
}

inline MarkedEssayQuestion markedEssayQuestion()
{
    return MarkedEssayQuestion{answeredEssayQuestion(), u"Good"_s, 11.5};
}

inline MarkedEssay markedEssay()
{
    return MarkedEssay{{markedEssayQuestion(), MarkedEssayQuestion{}}, 11.5};
}

inline AssignmentQuestion assignmentQuestion()
{
    return AssignmentQuestion{u"Show working"_s, u"[]"_s, kImage, true, 2.5};
}

inline ObjAssignmentQuestion objAssignmentQuestion()
{
    return ObjAssignmentQuestion{u"Pick one"_s, u"[]"_s,   kImage,     true,
                                 u"B"_s,        options(), u"normal"_s};
}

inline Assignment essayAssignment()
{
    Assignment a;
    a.id = u"7"_s;
    a.essayQuestions = QList<AssignmentQuestion>{assignmentQuestion()};
    a.name = u"Homework"_s;
    a.instruction = u"Do it"_s;
    a.totalPossibleScore = 2.5;
    a.dueDate = localTime(12, 9);
    a.accessKey = u"KEY12345"_s;
    a.accessPassword = u"PASS123456"_s;
    a.isFinished = true;
    a.type = u"essay"_s;
    return a;
}

// Complements essayAssignment(): it fills the objective questions and leaves the id, essay
// questions, due date and access fields at their defaults.
inline Assignment practice()
{
    Assignment a;
    a.objectiveQuestions = QList<ObjAssignmentQuestion>{objAssignmentQuestion()};
    a.name = u"Quiz"_s;
    a.instruction = u""_s;
    a.totalPossibleScore = 1;
    a.type = u"objective"_s;
    return a;
}

inline AnsweredAssignmentQuestion answeredAssignmentQuestion()
{
    return AnsweredAssignmentQuestion{
        assignmentQuestion(), u"[]"_s, true, {kImage, "x"}, std::nullopt};
}

inline ObjAnsweredAssignmentQuestion objAnsweredAssignmentQuestion()
{
    return ObjAnsweredAssignmentQuestion{objAssignmentQuestion(), u"B"_s, true, {}};
}

inline AnsweredAssignment answeredAssignment()
{
    AnsweredAssignment a;
    a.name = u"Homework"_s;
    a.essayAnswers = QList<AnsweredAssignmentQuestion>{answeredAssignmentQuestion()};
    a.submittedAt = localTime(13);
    a.studentId = u"S-1"_s;
    a.assignmentId = u"7"_s;
    a.instruction = u"Do it"_s;
    a.dueDate = localTime(14).toUtc();
    a.studentName = u"Ada"_s;
    a.type = u"essay"_s;
    // Both answer lists are filled although the type is essay, so this one record covers both.
    a.objectiveAnswers = QList<ObjAnsweredAssignmentQuestion>{objAnsweredAssignmentQuestion()};
    return a;
}

inline MarkedAssignmentQuestion markedAssignmentQuestion()
{
    return MarkedAssignmentQuestion{answeredAssignmentQuestion(), u"Fine"_s, 2.0};
}

inline MarkedAssignment markedAssignment()
{
    return MarkedAssignment{{markedAssignmentQuestion()}, 2.0};
}

} // namespace Samples
