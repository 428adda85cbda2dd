#include "assignments/assignment_services/assignment_adapters.h"

#include "local_store/type_registry.h"

namespace {

template<typename Record> std::optional<Record> result(const RecordReader &r, Record record)
{
    if (!r.ok()) {
        return std::nullopt;
    }
    return record;
}

template<typename Adapter, typename Record>
StoreResult add(TypeRegistry &registry, const char *name)
{
    return registry.registerRecord<Record>(Adapter::typeId, QString::fromLatin1(name),
                                           &Adapter::write, &Adapter::read);
}

} // namespace

void AssignmentAdapter::write(RecordWriter &w, const Assignment &a)
{
    w.write(0, a.id);
    w.write(1, a.essayQuestions);
    w.write(2, a.name);
    w.write(3, a.instruction);
    w.write(4, a.totalPossibleScore);
    w.write(5, a.dueDate);
    w.write(6, a.accessKey);
    w.write(7, a.accessPassword);
    w.write(8, a.isFinished);
    w.write(9, a.objectiveQuestions);
    w.write(10, a.type);
}

std::optional<Assignment> AssignmentAdapter::read(RecordReader &r)
{
    Assignment a;
    a.id = r.optional<QString>(0);
    a.essayQuestions = r.optional<QList<AssignmentQuestion>>(1);
    a.name = r.required<QString>(2);
    a.instruction = r.required<QString>(3);
    a.totalPossibleScore = r.required<double>(4);
    a.dueDate = r.optional<DateTime>(5);
    a.accessKey = r.optional<QString>(6);
    a.accessPassword = r.optional<QString>(7);
    a.isFinished = r.required<bool>(8);
    a.objectiveQuestions = r.optional<QList<ObjAssignmentQuestion>>(9);
    a.type = r.required<QString>(10);
    return result(r, std::move(a));
}

void AssignmentQuestionAdapter::write(RecordWriter &w, const AssignmentQuestion &q)
{
    w.write(0, q.instruction);
    w.write(1, q.question);
    w.write(2, q.image);
    w.write(3, q.iscomplete);
    w.write(4, q.marksAvailable);
}

std::optional<AssignmentQuestion> AssignmentQuestionAdapter::read(RecordReader &r)
{
    AssignmentQuestion q;
    q.instruction = r.optional<QString>(0);
    q.question = r.required<QString>(1);
    q.image = r.optional<QByteArray>(2);
    q.iscomplete = r.required<bool>(3);
    q.marksAvailable = r.required<double>(4);
    return result(r, std::move(q));
}

void AnsweredAssignmentAdapter::write(RecordWriter &w, const AnsweredAssignment &a)
{
    w.write(0, a.name);
    w.write(1, a.essayAnswers);
    w.write(2, a.submittedAt);
    w.write(3, a.studentId);
    w.write(4, a.assignmentId);
    w.write(5, a.instruction);
    w.write(6, a.dueDate);
    w.write(7, a.studentName);
    w.write(8, a.type);
    w.write(9, a.objectiveAnswers);
}

std::optional<AnsweredAssignment> AnsweredAssignmentAdapter::read(RecordReader &r)
{
    AnsweredAssignment a;
    a.name = r.required<QString>(0);
    a.essayAnswers = r.optional<QList<AnsweredAssignmentQuestion>>(1);
    a.submittedAt = r.optional<DateTime>(2);
    a.studentId = r.optional<QString>(3);
    a.assignmentId = r.required<QString>(4);
    a.instruction = r.required<QString>(5);
    a.dueDate = r.required<DateTime>(6);
    a.studentName = r.required<QString>(7);
    a.type = r.required<QString>(8);
    a.objectiveAnswers = r.optional<QList<ObjAnsweredAssignmentQuestion>>(9);
    return result(r, std::move(a));
}

void AnsweredAssignmentQuestionAdapter::write(RecordWriter &w, const AnsweredAssignmentQuestion &a)
{
    w.write(0, a.assignmentQuestion);
    w.write(1, a.answer);
    w.write(2, a.isanswered);
    w.write(3, a.image);
}

std::optional<AnsweredAssignmentQuestion> AnsweredAssignmentQuestionAdapter::read(RecordReader &r)
{
    AnsweredAssignmentQuestion a;
    a.assignmentQuestion = r.required<AssignmentQuestion>(0);
    a.answer = r.required<QString>(1);
    a.isanswered = r.required<bool>(2);
    a.image = r.required<QList<QByteArray>>(3);
    return result(r, std::move(a));
}

void MarkedAssignmentQuestionAdapter::write(RecordWriter &w, const MarkedAssignmentQuestion &m)
{
    w.write(0, m.answered);
    w.write(1, m.generalComment);
    w.write(2, m.finalScore);
}

std::optional<MarkedAssignmentQuestion> MarkedAssignmentQuestionAdapter::read(RecordReader &r)
{
    MarkedAssignmentQuestion m;
    m.answered = r.required<AnsweredAssignmentQuestion>(0);
    m.generalComment = r.optional<QString>(1);
    m.finalScore = r.optional<double>(2);
    return result(r, std::move(m));
}

void MarkedAssignmentAdapter::write(RecordWriter &w, const MarkedAssignment &m)
{
    w.write(0, m.markedAssignmentQuestions);
    w.write(1, m.finalScore);
}

std::optional<MarkedAssignment> MarkedAssignmentAdapter::read(RecordReader &r)
{
    MarkedAssignment m;
    m.markedAssignmentQuestions = r.required<QList<MarkedAssignmentQuestion>>(0);
    m.finalScore = r.optional<double>(1);
    return result(r, std::move(m));
}

void ObjAssignmentQuestionAdapter::write(RecordWriter &w, const ObjAssignmentQuestion &q)
{
    w.write(0, q.instruction);
    w.write(1, q.question);
    w.write(2, q.image);
    w.write(3, q.iscomplete);
    w.write(4, q.correctAnswer);
    w.write(5, q.options);
    w.write(6, q.type);
}

std::optional<ObjAssignmentQuestion> ObjAssignmentQuestionAdapter::read(RecordReader &r)
{
    ObjAssignmentQuestion q;
    q.instruction = r.optional<QString>(0);
    q.question = r.required<QString>(1);
    q.image = r.optional<QByteArray>(2);
    q.iscomplete = r.required<bool>(3);
    q.correctAnswer = r.required<QString>(4);
    q.options = r.required<Options>(5);
    q.type = r.required<QString>(6);
    return result(r, std::move(q));
}

void ObjAnsweredAssignmentQuestionAdapter::write(RecordWriter &w,
                                                 const ObjAnsweredAssignmentQuestion &a)
{
    w.write(0, a.assignmentQuestion);
    w.write(1, a.userAnswer);
    w.write(2, a.isanswered);
    w.write(3, a.image);
}

std::optional<ObjAnsweredAssignmentQuestion>
ObjAnsweredAssignmentQuestionAdapter::read(RecordReader &r)
{
    ObjAnsweredAssignmentQuestion a;
    a.assignmentQuestion = r.required<ObjAssignmentQuestion>(0);
    a.userAnswer = r.required<QString>(1);
    a.isanswered = r.required<bool>(2);
    a.image = r.required<QList<QByteArray>>(3);
    return result(r, std::move(a));
}

StoreResult registerAssignmentAdapters(TypeRegistry &registry)
{
    for (auto step : {
             +[](TypeRegistry &t) { return add<AssignmentAdapter, Assignment>(t, "Assignment"); },
             +[](TypeRegistry &t) {
                 return add<AssignmentQuestionAdapter, AssignmentQuestion>(t, "AssignmentQuestion");
             },
             +[](TypeRegistry &t) {
                 return add<AnsweredAssignmentAdapter, AnsweredAssignment>(t, "AnsweredAssignment");
             },
             +[](TypeRegistry &t) {
                 return add<AnsweredAssignmentQuestionAdapter, AnsweredAssignmentQuestion>(
                     t, "AnsweredAssignmentQuestion");
             },
             +[](TypeRegistry &t) {
                 return add<MarkedAssignmentQuestionAdapter, MarkedAssignmentQuestion>(
                     t, "MarkedAssignmentQuestion");
             },
             +[](TypeRegistry &t) {
                 return add<MarkedAssignmentAdapter, MarkedAssignment>(t, "MarkedAssignment");
             },
             +[](TypeRegistry &t) {
                 return add<ObjAssignmentQuestionAdapter, ObjAssignmentQuestion>(
                     t, "ObjAssignmentQuestion");
             },
             +[](TypeRegistry &t) {
                 return add<ObjAnsweredAssignmentQuestionAdapter, ObjAnsweredAssignmentQuestion>(
                     t, "ObjAnsweredAssignmentQuestion");
             },
         }) {
        if (StoreResult result = step(registry); !result) {
            return result;
        }
    }
    return StoreResult::success();
}
