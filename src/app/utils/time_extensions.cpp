#include "time_extensions.h"

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"
#include "class_services/taken_exam.h"

#include "utils/time_of_day_x.h"

#include "core/date_format.h"

namespace ExamTimeExtensions {

DateTime startLocal(const Exam &exam)
{
    return exam.startDate.toLocal();
}

DateTime latestLocal(const Exam &exam)
{
    return exam.latestTime.toLocal();
}

DateTime objectiveResultLocal(const Exam &exam)
{
    return exam.objResult.toLocal();
}

DateTime endLocal(const Exam &exam)
{
    return startLocal(exam).addSecs(exam.duration * 60);
}

bool isUpcomingAt(const Exam &exam, const DateTime &t)
{
    return t < startLocal(exam);
}

bool isAvailableAt(const Exam &exam, const DateTime &t)
{
    return !(t < startLocal(exam)) && t < latestLocal(exam);
}

bool hasWindowElapsedAt(const Exam &exam, const DateTime &t)
{
    return !(t < latestLocal(exam));
}

QString formatStartDate(const Exam &exam, QStringView pattern)
{
    return DateFormat::format(startLocal(exam), pattern);
}

} // namespace ExamTimeExtensions

namespace TakenExamTimeExtensions {

DateTime objResultLocal(const TakenExam &takenExam)
{
    return takenExam.objResult.toLocal();
}

} // namespace TakenExamTimeExtensions

namespace AssignmentTimeExtensions {

std::optional<DateTime> dueDateLocal(const Assignment &assignment)
{
    if (!assignment.dueDate) {
        return std::nullopt;
    }
    return assignment.dueDate->toLocal();
}

bool hasDueDate(const Assignment &assignment)
{
    return dueDateLocal(assignment).has_value();
}

QString formatDueDate(const Assignment &assignment, QStringView pattern)
{
    const auto due = dueDateLocal(assignment);
    if (!due) {
        return QStringLiteral("No due date");
    }
    return DateFormat::format(*due, pattern);
}

QString formatDueDateAndTime(const Assignment &assignment, QStringView pattern)
{
    const auto due = dueDateLocal(assignment);
    if (!due) {
        return QStringLiteral("No due date");
    }
    return DateFormat::format(*due, pattern) + QStringLiteral(", ") +
           TimeOfDayX::format12(TimeOfDay{due->hour(), due->minute()});
}

} // namespace AssignmentTimeExtensions

namespace AnsweredAssignmentTimeExtensions {

DateTime dueDateLocal(const AnsweredAssignment &answered)
{
    return answered.dueDate.toLocal();
}

std::optional<DateTime> submittedAtLocal(const AnsweredAssignment &answered)
{
    if (!answered.submittedAt) {
        return std::nullopt;
    }
    return answered.submittedAt->toLocal();
}

} // namespace AnsweredAssignmentTimeExtensions
