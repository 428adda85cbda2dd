#include "large_screens/creating_tests/finish_exam_large.h"

FinishExamLarge::FinishExamLarge(Exam exam, QWidget *parent)
    : PlaceholderPage(QStringLiteral("FINISH EXAM"), parent)
    , m_exam(std::move(exam))
{}
