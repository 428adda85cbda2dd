#pragma once

#include "core/datetime.h"

#include <QString>
#include <QStringView>

#include <optional>

struct Exam;
struct TakenExam;
struct Assignment;
struct AnsweredAssignment;

// Stored times of the records in local time, an exam's time window and the date texts the lists
// show. "Before" compares instants, whatever zone each side is held in. Patterns are those of
// DateFormat, with English names.
namespace ExamTimeExtensions {

inline constexpr QStringView defaultStartPattern = u"EEEE, MMMM d, y";

DateTime startLocal(const Exam &exam);
DateTime latestLocal(const Exam &exam);
DateTime objectiveResultLocal(const Exam &exam);
// startLocal plus the exam's duration in minutes.
DateTime endLocal(const Exam &exam);
// t lies before the start.
bool isUpcomingAt(const Exam &exam, const DateTime &t);
// t lies at or after the start and before the latest start time.
bool isAvailableAt(const Exam &exam, const DateTime &t);
// t lies at or after the latest start time.
bool hasWindowElapsedAt(const Exam &exam, const DateTime &t);
QString formatStartDate(const Exam &exam, QStringView pattern = defaultStartPattern);

} // namespace ExamTimeExtensions

namespace TakenExamTimeExtensions {

DateTime objResultLocal(const TakenExam &takenExam);

} // namespace TakenExamTimeExtensions

namespace AssignmentTimeExtensions {

std::optional<DateTime> dueDateLocal(const Assignment &assignment);
bool hasDueDate(const Assignment &assignment);
// "No due date" without a due date, whatever the pattern.
QString formatDueDate(const Assignment &assignment, QStringView pattern);
// The due date in pattern followed by its time of day: "Tuesday, May 6, 2031, 3:05 pm"; "No
// due date" without one.
QString formatDueDateAndTime(const Assignment &assignment, QStringView pattern);

} // namespace AssignmentTimeExtensions

namespace AnsweredAssignmentTimeExtensions {

DateTime dueDateLocal(const AnsweredAssignment &answered);
std::optional<DateTime> submittedAtLocal(const AnsweredAssignment &answered);

} // namespace AnsweredAssignmentTimeExtensions
