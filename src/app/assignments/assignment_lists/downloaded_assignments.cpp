#include "assignments/assignment_lists/downloaded_assignments.h"

DownloadedAssignments::DownloadedAssignments(QWidget *parent)
    : PlaceholderPage(QStringLiteral("DOWNLOADED ASSIGNMENTS"), parent)
{}
