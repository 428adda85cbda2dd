#include "class_services/assignment_records.h"

#include "class_services/map_fields.h"
#include "class_services/shared_record_forms.h"

#include <cmath>
#include <limits>

using namespace MapFields;

namespace {

qint64 truncatedScore(double score)
{
    if (!std::isfinite(score)) {
        return 0;
    }
    const double whole = std::trunc(score);
    if (whole >= 9223372036854775807.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (whole <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(whole);
}

// A student's answer to an essay or an objective question: the question's map under
// "assignmentQuestion", the answer under answerKey, "isanswered" and the answer's pictures.
template<class Answered>
QVariantMap answeredQuestionMap(const Answered &a, const QString &answerKey, const QString &answer)
{
    return {{QStringLiteral("assignmentQuestion"), a.assignmentQuestion.toMap()},
            {answerKey, answer},
            {QStringLiteral("isanswered"), a.isanswered},
            {QStringLiteral("image"), base64Texts(a.image)}};
}

template<class Answered>
Answered answeredQuestionFromMap(const QVariantMap &map, QString Answered::*answerOf,
                                 const QString &answerKey)
{
    Answered a;
    a.assignmentQuestion = decltype(a.assignmentQuestion)::fromMap(
        MapFields::map(map, QStringLiteral("assignmentQuestion")));
    a.*answerOf = text(map, answerKey);
    a.isanswered = boolean(map, QStringLiteral("isanswered"));
    a.image = base64List(list(map, QStringLiteral("image")), QStringLiteral("image"));
    return a;
}

} // namespace

QVariantMap AssignmentQuestion::toMap() const
{
    return SharedForms::questionMap(*this, {{QStringLiteral("marksAvailable"), marksAvailable}});
}

AssignmentQuestion AssignmentQuestion::fromMap(const QVariantMap &map)
{
    AssignmentQuestion q;
    SharedForms::readQuestionKeys(map, q);
    q.marksAvailable = number(map, QStringLiteral("marksAvailable"));
    return q;
}

QVariantMap ObjAssignmentQuestion::toMap() const
{
    return SharedForms::questionMap(*this, {{QStringLiteral("correctAnswer"), correctAnswer},
                                            {QStringLiteral("options"), options.toMap()},
                                            {QStringLiteral("type"), type}});
}

ObjAssignmentQuestion ObjAssignmentQuestion::fromMap(const QVariantMap &map)
{
    ObjAssignmentQuestion q;
    SharedForms::readQuestionKeys(map, q);
    q.correctAnswer = text(map, QStringLiteral("correctAnswer"));
    q.options = Options::fromMap(MapFields::map(map, QStringLiteral("options")));
    q.type = text(map, QStringLiteral("type"));
    return q;
}

QVariantMap Assignment::toMap(const QString &createdBy, bool withDueDate) const
{
    QVariantList questions;
    if (type == QLatin1String("essay")) {
        if (!essayQuestions) {
            throw RecordTypeError(QStringLiteral("Essay assignment without essay questions"));
        }
        questions = recordMaps(*essayQuestions);
    } else {
        if (!objectiveQuestions) {
            throw RecordTypeError(
                QStringLiteral("Objective assignment without objective questions"));
        }
        questions = recordMaps(*objectiveQuestions);
    }
    QVariant due = null();
    if (withDueDate) {
        if (!dueDate) {
            throw RecordTypeError(QStringLiteral("Assignment without a due date"));
        }
        due = RecordTime::isoText(RecordTime::toUtc(*dueDate));
    }
    return {{QStringLiteral("questions"), questions},
            {QStringLiteral("name"), name},
            {QStringLiteral("instruction"), instruction},
            {QStringLiteral("total_possible_score"), truncatedScore(totalPossibleScore)},
            {QStringLiteral("due_date"), due},
            {QStringLiteral("access_key"), orNull(accessKey)},
            {QStringLiteral("access_password"), orNull(accessPassword)},
            {QStringLiteral("created_by"), createdBy},
            {QStringLiteral("type"), type}};
}

Assignment Assignment::fromMap(const QVariantMap &map, bool withDueDate)
{
    Assignment a;
    a.id = optionalText(map, QStringLiteral("id"));
    a.type = text(map, QStringLiteral("type"));
    const QString questionsKey = QStringLiteral("questions");
    if (const auto questions = optionalList(map, questionsKey)) {
        if (a.type == QLatin1String("essay")) {
            a.essayQuestions =
                records<AssignmentQuestion>(*questions, questionsKey, AssignmentQuestion::fromMap);
        } else if (a.type == QLatin1String("objective")) {
            a.objectiveQuestions = records<ObjAssignmentQuestion>(*questions, questionsKey,
                                                                  ObjAssignmentQuestion::fromMap);
        }
    }
    a.name = text(map, QStringLiteral("name"));
    a.instruction = text(map, QStringLiteral("instruction"));
    a.totalPossibleScore = number(map, QStringLiteral("total_possible_score"));
    if (withDueDate) {
        const QVariant due = map.value(QStringLiteral("due_date"));
        if (!isNull(due)) {
            a.dueDate = RecordTime::localFromIso(due, QStringLiteral("due_date"));
        }
    }
    a.accessKey = optionalText(map, QStringLiteral("access_key"));
    a.accessPassword = optionalText(map, QStringLiteral("access_password"));
    a.isFinished = optionalBoolean(map, QStringLiteral("isFinished")).value_or(false);
    return a;
}

double possibleScore(const Assignment &assignment)
{
    if (assignment.type == QLatin1String("essay")) {
        double sum = 0;
        for (const AssignmentQuestion &question :
             assignment.essayQuestions.value_or(QList<AssignmentQuestion>{})) {
            sum += question.marksAvailable;
        }
        return sum;
    }
    return double(assignment.objectiveQuestions.value_or(QList<ObjAssignmentQuestion>{}).size());
}

Assignment practiceCopy(const Assignment &assignment)
{
    Assignment practice;
    practice.id = assignment.id;
    practice.name = assignment.name;
    practice.instruction = assignment.instruction;
    practice.totalPossibleScore = assignment.totalPossibleScore;
    practice.accessKey = assignment.accessKey;
    practice.accessPassword = assignment.accessPassword;
    practice.isFinished = assignment.isFinished;
    practice.objectiveQuestions = assignment.objectiveQuestions;
    practice.type = QStringLiteral("objective");
    return practice;
}

QVariantMap AnsweredAssignmentQuestion::toMap() const
{
    return answeredQuestionMap(*this, QStringLiteral("answer"), answer);
}

AnsweredAssignmentQuestion AnsweredAssignmentQuestion::fromMap(const QVariantMap &map)
{
    return answeredQuestionFromMap(map, &AnsweredAssignmentQuestion::answer,
                                   QStringLiteral("answer"));
}

QVariantMap ObjAnsweredAssignmentQuestion::toMap() const
{
    return answeredQuestionMap(*this, QStringLiteral("userAnswer"), userAnswer);
}

ObjAnsweredAssignmentQuestion ObjAnsweredAssignmentQuestion::fromMap(const QVariantMap &map)
{
    return answeredQuestionFromMap(map, &ObjAnsweredAssignmentQuestion::userAnswer,
                                   QStringLiteral("userAnswer"));
}

QVariantMap AnsweredAssignment::toMap(const LocalClock &now) const
{
    QVariantList answers;
    if (type == QLatin1String("essay")) {
        if (!essayAnswers) {
            throw RecordTypeError(QStringLiteral("Essay assignment without essay answers"));
        }
        answers = recordMaps(*essayAnswers);
    } else {
        if (!objectiveAnswers) {
            throw RecordTypeError(QStringLiteral("Objective assignment without objective answers"));
        }
        answers = recordMaps(*objectiveAnswers);
    }
    return {{QStringLiteral("name"), name},
            {QStringLiteral("answers"), answers},
            {QStringLiteral("submittedAt"), RecordTime::isoText(RecordTime::toUtc(now()))},
            {QStringLiteral("student_id"), orNull(studentId)},
            {QStringLiteral("instruction"), instruction},
            {QStringLiteral("due_date"), RecordTime::isoText(RecordTime::toUtc(dueDate))},
            {QStringLiteral("student_name"), studentName},
            {QStringLiteral("type"), type}};
}

AnsweredAssignment AnsweredAssignment::fromMap(const QVariantMap &map)
{
    AnsweredAssignment a;
    a.type = text(map, QStringLiteral("type"));
    const QString answersKey = QStringLiteral("answers");
    if (a.type == QLatin1String("essay")) {
        a.essayAnswers = records<AnsweredAssignmentQuestion>(list(map, answersKey), answersKey,
                                                             AnsweredAssignmentQuestion::fromMap);
    } else if (a.type == QLatin1String("objective")) {
        a.objectiveAnswers = records<ObjAnsweredAssignmentQuestion>(
            list(map, answersKey), answersKey, ObjAnsweredAssignmentQuestion::fromMap);
    }
    const QVariant submitted = map.value(QStringLiteral("submittedAt"));
    if (!isNull(submitted)) {
        a.submittedAt = RecordTime::localFromIso(submitted, QStringLiteral("submittedAt"));
    }
    a.dueDate =
        RecordTime::localFromIso(map.value(QStringLiteral("due_date")), QStringLiteral("due_date"));
    a.studentId = optionalText(map, QStringLiteral("student_id"));
    a.name = text(map, QStringLiteral("name"));
    a.instruction = text(map, QStringLiteral("instruction"));
    a.studentName = text(map, QStringLiteral("student_name"));
    a.assignmentId = QString();
    return a;
}

QVariantMap MarkedAssignmentQuestion::toMap() const
{
    return SharedForms::markedQuestionMap(*this);
}

MarkedAssignmentQuestion MarkedAssignmentQuestion::fromMap(const QVariantMap &map)
{
    return SharedForms::markedQuestionFromMap<MarkedAssignmentQuestion>(map);
}

QVariantMap MarkedAssignment::toMap() const
{
    return SharedForms::markingMap<MarkedAssignment, &MarkedAssignment::markedAssignmentQuestions>(
        *this, QStringLiteral("markedAssignmentQuestions"));
}

MarkedAssignment MarkedAssignment::fromMap(const QVariantMap &map)
{
    return SharedForms::markingFromMap<MarkedAssignment,
                                       &MarkedAssignment::markedAssignmentQuestions>(
        map, QStringLiteral("markedAssignmentQuestions"));
}
