/*
 * Turns exam questions into walk entries and into the callbacks that give a walking view its texts
 * and its number of option rows. The constructor converts each question once, in order, so one
 * index serves both the questions and the entries. Both lists are held by shared pointers to
 * constant data, which copies of the walk and the callbacks from setup share.
 */
#include "large_screens/review_and_preview/objective_exam_walk.h"

#include "class_services/record_kinds.h"

WalkEntry walkEntryOf(const Question &question)
{
    WalkEntry entry;
    entry.type = question.type;
    entry.instruction = question.instruction;
    entry.question = question.question;
    // Without options the entry's list stays empty; with them it holds five texts, E included.
    if (question.options) {
        const Options &options = *question.options;
        entry.options = {options.a, options.b, options.c, options.d, options.e};
    }
    entry.image = question.image;
    return entry;
}

ObjectiveExamWalk::ObjectiveExamWalk(QList<Question> questions)
    : m_questions(std::make_shared<const QList<Question>>(std::move(questions)))
{
    QList<WalkEntry> entries;
    entries.reserve(m_questions->size());
    for (const Question &question : *m_questions) {
        entries.append(walkEntryOf(question));
    }
    m_entries = std::make_shared<const QList<WalkEntry>>(std::move(entries));
}

QList<WalkEntry> ObjectiveExamWalk::entries() const
{
    return *m_entries;
}

QString ObjectiveExamWalk::questionNumber(int index) const
{
    return QString::number(visibleCountUpToIndex(*m_entries, index));
}

WalkSetup ObjectiveExamWalk::setup(WalkSetup::InstructionPlace instructionPlace) const
{
    WalkSetup setup;
    setup.instructionPlace = instructionPlace;
    setup.sectionView = true;

    // The callbacks capture these pointer copies and not this object, so they keep the lists alive
    // after a page's local walk is destroyed.
    const auto entries = m_entries;
    const auto questions = m_questions;
    setup.headerLeft = [entries](int i) {
        if (entries->at(i).isNormal()) {
            return QStringLiteral("Question %1 of %2")
                .arg(visibleCountUpToIndex(*entries, i))
                .arg(countOfType(*entries, EntryType::normal));
        }
        return QStringLiteral("Section %1 of %2")
            .arg(sectionCountUpToIndex(*entries, i))
            .arg(countOfType(*entries, EntryType::section));
    };
    setup.headerRight = [entries](int) {
        return QStringLiteral("Total Questions: %1").arg(countOfType(*entries, EntryType::normal));
    };
    setup.badgeText = [entries](int i) {
        return QStringLiteral("Question %1").arg(visibleCountUpToIndex(*entries, i));
    };
    setup.optionCount = [questions](int i) {
        return questions->at(i).iseanoption ? 5 : 4;
    };
    return setup;
}
