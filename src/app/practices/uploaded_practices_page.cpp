#include "practices/uploaded_practices_page.h"

UploadedPracticesPage::UploadedPracticesPage(QWidget *parent)
    : PlaceholderPage(QStringLiteral("UPLOADED PRACTICES"), parent)
{}
