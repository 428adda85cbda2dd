#include "large_screens/taking_tests/submit_large.h"

SubmitLarge::SubmitLarge(TakenExam takenExam, QWidget *parent)
    : PlaceholderPage(QStringLiteral("EXAM SUBMITTED"), parent)
    , m_takenExam(std::move(takenExam))
{}
