#include "large_screens/creating_tests/create_questions_large.h"

CreateQuestionsLarge::CreateQuestionsLarge(Exam exam, QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE QUESTIONS"), parent)
    , m_exam(std::move(exam))
{}
