#include "supabase_service/upload_exam_page.h"

UploadExamPage::UploadExamPage(Exam exam, QWidget *parent)
    : PlaceholderPage(QStringLiteral("UPLOAD EXAM"), parent)
    , m_exam(std::move(exam))
{}
