#include "lists/uploaded_exams_page.h"

UploadedExamsPage::UploadedExamsPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("UPLOADED EXAMS"), parent)
{}
