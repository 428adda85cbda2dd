#include "assignments/create_assigment/create_obj_assignment_questions.h"

CreateObjAssignmentQuestions::CreateObjAssignmentQuestions(Assignment assignment, QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE OBJECTIVE QUESTIONS"), parent)
    , m_assignment(std::move(assignment))
{}
