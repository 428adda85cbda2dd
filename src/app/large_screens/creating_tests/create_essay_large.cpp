#include "large_screens/creating_tests/create_essay_large.h"

CreateEssayLarge::CreateEssayLarge(Exam exam, QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE ESSAY"), parent)
    , m_exam(std::move(exam))
{}
