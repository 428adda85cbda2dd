#include "large_screens/creating_tests/create_essay_questions_large.h"

CreateEssayQuestionsLarge::CreateEssayQuestionsLarge(Exam exam, QWidget *parent)
    : PlaceholderPage(QStringLiteral("CREATE ESSAY QUESTIONS"), parent)
    , m_exam(std::move(exam))
{}
