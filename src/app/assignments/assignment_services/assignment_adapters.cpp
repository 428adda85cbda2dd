#include "assignments/assignment_services/assignment_adapters.h"

StoreResult registerAssignmentAdapters(TypeRegistry &registry)
{
    return registerInOrder(
        [&] { return registerAdapter<AssignmentAdapter, Assignment>(registry, "Assignment"); },
        [&] {
            return registerAdapter<AssignmentQuestionAdapter, AssignmentQuestion>(
                registry, "AssignmentQuestion");
        },
        [&] {
            return registerAdapter<AnsweredAssignmentAdapter, AnsweredAssignment>(
                registry, "AnsweredAssignment");
        },
        [&] {
            return registerAdapter<AnsweredAssignmentQuestionAdapter, AnsweredAssignmentQuestion>(
                registry, "AnsweredAssignmentQuestion");
        },
        [&] {
            return registerAdapter<MarkedAssignmentQuestionAdapter, MarkedAssignmentQuestion>(
                registry, "MarkedAssignmentQuestion");
        },
        [&] {
            return registerAdapter<MarkedAssignmentAdapter, MarkedAssignment>(registry,
                                                                              "MarkedAssignment");
        },
        [&] {
            return registerAdapter<ObjAssignmentQuestionAdapter, ObjAssignmentQuestion>(
                registry, "ObjAssignmentQuestion");
        },
        [&] {
            return registerAdapter<ObjAnsweredAssignmentQuestionAdapter,
                                   ObjAnsweredAssignmentQuestion>(registry,
                                                                  "ObjAnsweredAssignmentQuestion");
        });
}
