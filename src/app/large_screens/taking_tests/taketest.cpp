#include "large_screens/taking_tests/taketest.h"

Taketest::Taketest(Exam exam, QString studentId, QWidget *parent)
    : PlaceholderPage(QStringLiteral("TAKE EXAM"), parent)
    , m_exam(std::move(exam))
    , m_studentId(std::move(studentId))
{}
