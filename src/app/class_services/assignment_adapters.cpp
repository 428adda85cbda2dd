#include "class_services/assignment_adapters.h"

StoreResult registerAssignmentAdapters(TypeRegistry &registry)
{
    return registerAdapters<AssignmentAdapter, AssignmentQuestionAdapter, AnsweredAssignmentAdapter,
                            AnsweredAssignmentQuestionAdapter, MarkedAssignmentQuestionAdapter,
                            MarkedAssignmentAdapter, ObjAssignmentQuestionAdapter,
                            ObjAnsweredAssignmentQuestionAdapter>(registry);
}
