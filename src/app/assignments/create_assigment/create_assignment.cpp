#include "assignments/create_assigment/create_assignment.h"

CreateAssignment::CreateAssignment(QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE ASSIGNMENT"), parent)
{}
