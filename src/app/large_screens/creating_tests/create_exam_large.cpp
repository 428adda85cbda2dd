#include "large_screens/creating_tests/create_exam_large.h"

CreateExamLarge::CreateExamLarge(QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE EXAM"), parent)
{}
