#include "providers/copy_slots.h"

std::optional<Exam> &copiedExam()
{
    static std::optional<Exam> exam;
    return exam;
}

std::optional<Essay> &copiedEssay()
{
    static std::optional<Essay> essay;
    return essay;
}

std::optional<Question> &copiedQuestion()
{
    static std::optional<Question> question;
    return question;
}
