#include "large_screens/creating_tests/create_essay_only.h"

CreateEssayOnly::CreateEssayOnly(QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE ESSAY-ONLY EXAM"), parent)
{}
