#include "large_screens/review_and_preview/preview_large.h"

PreviewLarge::PreviewLarge(QList<Question> questions, QWidget *parent)
    : PlaceholderPage(QStringLiteral("PREVIEW"), parent)
    , m_questions(std::move(questions))
{}
