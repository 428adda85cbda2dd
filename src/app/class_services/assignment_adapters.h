#pragma once

#include "class_services/assignment_records.h"

#include "local_store/field_adapter.h"

// Stored forms of the assignment records (type ids 30..37); see class_services/record_adapters.h.

struct AssignmentAdapter
    : FieldAdapter<
          Assignment, 30, StoredField<0, &Assignment::id>,
          StoredField<1, &Assignment::essayQuestions>, StoredField<2, &Assignment::name>,
          StoredField<3, &Assignment::instruction>, StoredField<4, &Assignment::totalPossibleScore>,
          StoredField<5, &Assignment::dueDate>, StoredField<6, &Assignment::accessKey>,
          StoredField<7, &Assignment::accessPassword>, StoredField<8, &Assignment::isFinished>,
          StoredField<9, &Assignment::objectiveQuestions>, StoredField<10, &Assignment::type>>
{
    static constexpr const char *typeName = "Assignment";
};

struct AssignmentQuestionAdapter
    : FieldAdapter<AssignmentQuestion, 31, StoredField<0, &AssignmentQuestion::instruction>,
                   StoredField<1, &AssignmentQuestion::question>,
                   StoredField<2, &AssignmentQuestion::image>,
                   StoredField<3, &AssignmentQuestion::iscomplete>,
                   StoredField<4, &AssignmentQuestion::marksAvailable>>
{
    static constexpr const char *typeName = "AssignmentQuestion";
};

struct AnsweredAssignmentAdapter
    : FieldAdapter<AnsweredAssignment, 32, StoredField<0, &AnsweredAssignment::name>,
                   StoredField<1, &AnsweredAssignment::essayAnswers>,
                   StoredField<2, &AnsweredAssignment::submittedAt>,
                   StoredField<3, &AnsweredAssignment::studentId>,
                   StoredField<4, &AnsweredAssignment::assignmentId>,
                   StoredField<5, &AnsweredAssignment::instruction>,
                   StoredField<6, &AnsweredAssignment::dueDate>,
                   StoredField<7, &AnsweredAssignment::studentName>,
                   StoredField<8, &AnsweredAssignment::type>,
                   StoredField<9, &AnsweredAssignment::objectiveAnswers>,
                   StoredField<10, &AnsweredAssignment::notSent>,
                   StoredField<11, &AnsweredAssignment::writeId>>
{
    static constexpr const char *typeName = "AnsweredAssignment";
};

struct AnsweredAssignmentQuestionAdapter
    : FieldAdapter<AnsweredAssignmentQuestion, 33,
                   StoredField<0, &AnsweredAssignmentQuestion::assignmentQuestion>,
                   StoredField<1, &AnsweredAssignmentQuestion::answer>,
                   StoredField<2, &AnsweredAssignmentQuestion::isanswered>,
                   StoredField<3, &AnsweredAssignmentQuestion::image>,
                   StoredField<4, &AnsweredAssignmentQuestion::draft>>
{
    static constexpr const char *typeName = "AnsweredAssignmentQuestion";
};

struct MarkedAssignmentQuestionAdapter
    : FieldAdapter<MarkedAssignmentQuestion, 34,
                   StoredField<0, &MarkedAssignmentQuestion::answered>,
                   StoredField<1, &MarkedAssignmentQuestion::generalComment>,
                   StoredField<2, &MarkedAssignmentQuestion::finalScore>>
{
    static constexpr const char *typeName = "MarkedAssignmentQuestion";
};

struct MarkedAssignmentAdapter
    : FieldAdapter<MarkedAssignment, 35,
                   StoredField<0, &MarkedAssignment::markedAssignmentQuestions>,
                   StoredField<1, &MarkedAssignment::finalScore>>
{
    static constexpr const char *typeName = "MarkedAssignment";
};

struct ObjAssignmentQuestionAdapter
    : FieldAdapter<ObjAssignmentQuestion, 36, StoredField<0, &ObjAssignmentQuestion::instruction>,
                   StoredField<1, &ObjAssignmentQuestion::question>,
                   StoredField<2, &ObjAssignmentQuestion::image>,
                   StoredField<3, &ObjAssignmentQuestion::iscomplete>,
                   StoredField<4, &ObjAssignmentQuestion::correctAnswer>,
                   StoredField<5, &ObjAssignmentQuestion::options>,
                   StoredField<6, &ObjAssignmentQuestion::type>>
{
    static constexpr const char *typeName = "ObjAssignmentQuestion";
};

struct ObjAnsweredAssignmentQuestionAdapter
    : FieldAdapter<ObjAnsweredAssignmentQuestion, 37,
                   StoredField<0, &ObjAnsweredAssignmentQuestion::assignmentQuestion>,
                   StoredField<1, &ObjAnsweredAssignmentQuestion::userAnswer>,
                   StoredField<2, &ObjAnsweredAssignmentQuestion::isanswered>,
                   StoredField<3, &ObjAnsweredAssignmentQuestion::image>>
{
    static constexpr const char *typeName = "ObjAnsweredAssignmentQuestion";
};

// Registers the eight assignment adapters; registerRecordAdapters calls it.
StoreResult registerAssignmentAdapters(TypeRegistry &registry);
