/*
 * Keeps three independent slots, each with its own owner record, so a change of account empties a
 * slot when that slot is next asked for.
 */
#include "providers/copy_slots.h"

#include "providers/account_slot.h"

std::optional<Exam> &copiedExam()
{
    static std::optional<Exam> exam;
    static QString owner;
    return slotOfCurrentAccount(exam, owner);
}

std::optional<Essay> &copiedEssay()
{
    static std::optional<Essay> essay;
    static QString owner;
    return slotOfCurrentAccount(essay, owner);
}

std::optional<Question> &copiedQuestion()
{
    static std::optional<Question> question;
    static QString owner;
    return slotOfCurrentAccount(question, owner);
}
