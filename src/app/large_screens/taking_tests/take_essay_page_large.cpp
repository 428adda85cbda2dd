#include "large_screens/taking_tests/take_essay_page_large.h"

TakeEssayPageLarge::TakeEssayPageLarge(QString examId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("ESSAY EXAM"), parent)
    , m_examId(std::move(examId))
{}
