/*
 * Checks the helpers that turn the UTC times stored in exams, taken exams and assignments into
 * local times, place an instant within an exam's window, and format dates for display. The window
 * test runs once for each row of a table of microsecond offsets. The other tests start from a
 * local time, store it as UTC in a record, and expect the helpers to give the same instant back in
 * local form. Expected hours and texts are therefore local ones, such as 9:00 AM.
 */
#include "utils/time_extensions.h"

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "class_services/taken_exam.h"

#include <gtest/gtest.h>

namespace {

// The duration counts in minutes and is separate from the window that start and latest span, so a
// test can make the two differ.
Exam examAt(const DateTime &start, const DateTime &latest, qint64 duration = 60)
{
    Exam exam;
    exam.startDate = start;
    exam.latestTime = latest;
    exam.duration = duration;
    return exam;
}

// One row of the table below: an instant and the answers the three window checks must give for it.
struct WindowCase
{
    const char *name;
    qint64 offsetFromStartUs; // where t lies, from the start; the window is one hour
    bool upcoming;
    bool available;
    bool elapsed;
};

class ExamWindow : public ::testing::TestWithParam<WindowCase>
{};

TEST_P(ExamWindow, Boundaries)
{
    const WindowCase &c = GetParam();
    // Stored in UTC, as rows carry them; t is a local time: only instants are compared.
    const DateTime start = *DateTime::fromUtc(2025, 3, 5, 9, 0);
    // 3600 seconds match hourUs below, so an offset of hourUs falls exactly on latestTime.
    const Exam exam = examAt(start, start.addSecs(3600));
    const DateTime t = start.toLocal().addUSecs(c.offsetFromStartUs);
    // The window is half-open: the start belongs to it and the latest time does not. In each row
    // exactly one of the three answers is true.
    EXPECT_EQ(ExamTimeExtensions::isUpcomingAt(exam, t), c.upcoming);
    EXPECT_EQ(ExamTimeExtensions::isAvailableAt(exam, t), c.available);
    EXPECT_EQ(ExamTimeExtensions::hasWindowElapsedAt(exam, t), c.elapsed);
}

// 3600 seconds times 1,000,000 microseconds.
constexpr qint64 hourUs = 3'600'000'000LL;

INSTANTIATE_TEST_SUITE_P(
    TimeWindow, ExamWindow,
    ::testing::Values(WindowCase{"OneMicrosecondBeforeStart", -1, true, false, false},
                      WindowCase{"AtStart", 0, false, true, false},
                      WindowCase{"OneMicrosecondBeforeLatest", hourUs - 1, false, true, false},
                      WindowCase{"AtLatest", hourUs, false, false, true},
                      WindowCase{"AfterLatest", 2 * hourUs, false, false, true}),
    [](const ::testing::TestParamInfo<WindowCase> &info) { return std::string(info.param.name); });

TEST(ExamTime, LocalTimesAndEnd)
{
    const DateTime start = *DateTime::fromLocal(2025, 3, 5, 9, 0);
    // The window lasts two hours but the exam only 90 minutes, so the end expected below, 9:00
    // plus 90 minutes or 10:30, cannot be confused with the latest time, 11:00.
    Exam exam = examAt(start.toUtc(), start.addSecs(7200).toUtc(), 90);
    exam.objResult = start.addSecs(86400).toUtc();

    const DateTime startLocal = ExamTimeExtensions::startLocal(exam);
    // Equality compares instants, so a value left in UTC would pass the next check; only this one
    // shows that it was converted.
    EXPECT_FALSE(startLocal.isUtc());
    EXPECT_EQ(startLocal, start);
    EXPECT_FALSE(ExamTimeExtensions::latestLocal(exam).isUtc());
    EXPECT_EQ(ExamTimeExtensions::objectiveResultLocal(exam), start.addSecs(86400));

    const DateTime end = ExamTimeExtensions::endLocal(exam);
    EXPECT_FALSE(end.isUtc());
    EXPECT_EQ(end.hour(), 10);
    EXPECT_EQ(end.minute(), 30);

    TakenExam taken;
    taken.objResult = start.toUtc();
    EXPECT_EQ(TakenExamTimeExtensions::objResultLocal(taken), start);
}

TEST(ExamTime, FormatStartDate)
{
    const DateTime start = *DateTime::fromLocal(2025, 3, 5, 9, 0);
    const Exam exam = examAt(start.toUtc(), start.addSecs(3600).toUtc());
    // Without a pattern the helper writes the weekday and month in full.
    EXPECT_EQ(ExamTimeExtensions::formatStartDate(exam),
              QStringLiteral("Wednesday, March 5, 2025"));
    EXPECT_EQ(ExamTimeExtensions::formatStartDate(exam, u"EEE, MMM d, y"),
              QStringLiteral("Wed, Mar 5, 2025"));
    EXPECT_EQ(ExamTimeExtensions::formatStartDate(exam, u"MMM d, y h:mm a"),
              QStringLiteral("Mar 5, 2025 9:00 AM"));
}

TEST(AssignmentTime, DueDates)
{
    // An assignment with no due date set gives an empty local date and a fixed text, whichever
    // pattern is asked for.
    Assignment practice;
    EXPECT_FALSE(AssignmentTimeExtensions::hasDueDate(practice));
    EXPECT_FALSE(AssignmentTimeExtensions::dueDateLocal(practice));
    EXPECT_EQ(AssignmentTimeExtensions::formatDueDate(practice, u"EEE, MMM d, y"),
              QStringLiteral("No due date"));
    EXPECT_EQ(AssignmentTimeExtensions::formatDueDate(practice, u"EEEE, MMM d, yyyy"),
              QStringLiteral("No due date"));

    const DateTime due = *DateTime::fromLocal(2025, 3, 5, 17, 30);
    Assignment assignment;
    assignment.dueDate = due.toUtc();
    EXPECT_TRUE(AssignmentTimeExtensions::hasDueDate(assignment));
    EXPECT_EQ(AssignmentTimeExtensions::dueDateLocal(assignment), due);
    EXPECT_EQ(AssignmentTimeExtensions::formatDueDate(assignment, u"EEEE, MMM d, yyyy"),
              QStringLiteral("Wednesday, Mar 5, 2025"));

    AnsweredAssignment answered;
    answered.dueDate = due.toUtc();
    EXPECT_EQ(AnsweredAssignmentTimeExtensions::dueDateLocal(answered), due);
    // No submission time has been set yet, so the result is empty rather than some default date.
    EXPECT_FALSE(AnsweredAssignmentTimeExtensions::submittedAtLocal(answered));
    // Sixty seconds before the due time, 17:29, so that a mix-up of the two fields would show.
    answered.submittedAt = due.addSecs(-60).toUtc();
    EXPECT_EQ(AnsweredAssignmentTimeExtensions::submittedAtLocal(answered), due.addSecs(-60));
}

} // namespace
