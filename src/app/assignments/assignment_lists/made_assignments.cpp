#include "assignments/assignment_lists/made_assignments.h"

MadeAssignments::MadeAssignments(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MY ASSIGNMENTS"), parent)
{}
