#include "lists/downloadedtests.h"

Downloadedtests::Downloadedtests(QWidget *parent)
    : PlaceholderPage(QStringLiteral("DOWNLOADED EXAMS"), parent)
{}
