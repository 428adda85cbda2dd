/*
 * Prepares objective assignment questions for the walking view: it copies them into entries,
 * builds the numbering texts and supplies a common set-up. Each question gives one entry in the
 * same order, so an index fits both lists.
 */
#include "assignments/preview_review/objective_assignment_walk.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"

const QStringList &assignmentOptionLetters()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"),
                                        QStringLiteral("C"), QStringLiteral("D")};
    return letters;
}

WalkEntry assignmentWalkEntry(const ObjAssignmentQuestion &question)
{
    WalkEntry entry;
    entry.type = question.type;
    entry.question = question.question;
    const Options &options = question.options;
    // The order must match assignmentOptionLetters(), because an option's index is what links its
    // text to its letter: index 1 is option b and "B".
    entry.options = {options.a, options.b, options.c, options.d};
    entry.image = question.image;
    return entry;
}

QList<WalkEntry> assignmentWalkEntries(const QList<ObjAssignmentQuestion> &questions)
{
    QList<WalkEntry> entries;
    entries.reserve(questions.size());
    for (const ObjAssignmentQuestion &question : questions) {
        entries.append(assignmentWalkEntry(question));
    }
    return entries;
}

QList<WalkEntry> assignmentWalkEntries(const QList<ObjAnsweredAssignmentQuestion> &answers)
{
    QList<WalkEntry> entries;
    entries.reserve(answers.size());
    for (const ObjAnsweredAssignmentQuestion &answer : answers) {
        entries.append(assignmentWalkEntry(answer.assignmentQuestion));
    }
    return entries;
}

QString assignmentQuestionLine(const QList<WalkEntry> &entries, int index, const QString &separator)
{
    // Both numbers leave out entries that are not normal: with three normal entries and one of
    // another type the total is 3, though the list holds 4.
    return QStringLiteral("Question ") + QString::number(visibleCountUpToIndex(entries, index)) +
           separator + QString::number(countOfType(entries, EntryType::normal));
}

QString assignmentQuestionBadge(const QList<WalkEntry> &entries, int index)
{
    return QStringLiteral("Question ") + QString::number(visibleCountUpToIndex(entries, index));
}

void numberAssignmentWalk(WalkSetup &setup, std::shared_ptr<const QList<WalkEntry>> entries,
                          const QString &separator)
{
    // Each lambda shares ownership of the entries and copies what else it needs, so the texts can
    // still be made after the caller's own pointer is gone.
    setup.headerLeft = [entries, separator](int i) {
        return assignmentQuestionLine(*entries, i, separator);
    };
    setup.badgeText = [entries](int i) {
        return assignmentQuestionBadge(*entries, i);
    };
}

bool isLeftOpen(const QString &letter)
{
    // Trimming makes "" and "  " count as open as well, while "B" does not.
    return isNoAnswer(letter) || letter.trimmed().isEmpty();
}

WalkSetup assignmentWalkSetup()
{
    WalkSetup setup;
    setup.letters = assignmentOptionLetters();
    setup.sectionView = false;
    setup.instructionPlace = WalkSetup::InstructionPlace::Nowhere;
    setup.imageBorder = Colors::extra;
    return setup;
}
