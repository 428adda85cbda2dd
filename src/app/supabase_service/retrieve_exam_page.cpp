#include "supabase_service/retrieve_exam_page.h"

RetrieveExamPage::RetrieveExamPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("RETRIEVE EXAM"), parent)
{}
