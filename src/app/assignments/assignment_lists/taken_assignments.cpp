#include "assignments/assignment_lists/taken_assignments.h"

TakenAssignments::TakenAssignments(QWidget *parent)
    : PlaceholderPage(QStringLiteral("REVIEW SUBMITTED ASSIGNMENTS"), parent)
{}
