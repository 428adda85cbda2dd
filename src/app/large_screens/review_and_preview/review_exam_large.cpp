#include "large_screens/review_and_preview/review_exam_large.h"

ReviewExamLarge::ReviewExamLarge(QList<Answer> answers, QWidget *parent)
    : PlaceholderPage(QStringLiteral("REVIEW EXAM"), parent)
    , m_answers(std::move(answers))
{}
