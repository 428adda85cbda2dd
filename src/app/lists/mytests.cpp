#include "lists/mytests.h"

Mytests::Mytests(QWidget *parent)
    : PlaceholderPage(QStringLiteral("MY EXAMS"), parent)
{}
