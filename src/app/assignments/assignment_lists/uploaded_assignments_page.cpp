#include "assignments/assignment_lists/uploaded_assignments_page.h"

UploadedAssignmentsPage::UploadedAssignmentsPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("UPLOADED ASSIGNMENTS"), parent)
{}
