#include "practices/downloaded_practices.h"

DownloadedPractices::DownloadedPractices(QWidget *parent)
    : PlaceholderPage(QStringLiteral("DOWNLOADED PRACTICES"), parent)
{}
