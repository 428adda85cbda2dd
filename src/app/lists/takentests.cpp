#include "lists/takentests.h"

Takentests::Takentests(QWidget *parent)
    : PlaceholderPage(QStringLiteral("TAKEN EXAMS"), parent)
{}
