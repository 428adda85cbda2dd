#include "assignments/create_assigment/finish_assignment.h"

FinishAssignment::FinishAssignment(Assignment assignment, QWidget *parent)
    : PlaceholderPage(QStringLiteral("FINISH ASSIGNMENT"), parent)
    , m_assignment(std::move(assignment))
{}
