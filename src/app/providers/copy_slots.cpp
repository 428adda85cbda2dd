#include "providers/copy_slots.h"

#include "constants/store_names.h"

namespace {

// The slot as the signed-in account may see it: a slot filled while another account's stores
// were the current ones is emptied first, so that nothing one account copied reaches the next
// account that signs in on this computer.
template<class T> std::optional<T> &slotOfCurrentAccount(std::optional<T> &slot, QString &owner)
{
    const QString account = currentStoreUser();
    if (owner != account) {
        slot.reset();
        owner = account;
    }
    return slot;
}

} // namespace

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
