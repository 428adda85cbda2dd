/*
 * Converts exam and assignment records to the common Marking form and back, and describes both
 * sorts of marking as MarkingKind values that carry these conversions as callbacks. A single
 * answer goes through entryOf and answerOf, with AnswerParts naming the members that differ
 * between the records; entryOfMarked and markedOf add the comment and score, and markingFrom and
 * questionsFrom repeat this over a list in order. Totals are passed through unchanged by the
 * conversions, so code that changes an entry's score has to set the new total itself, with
 * awardedTotal.
 */
#include "marking/marking_kind.h"

#include "class_services/assignment_records.h"
#include "class_services/taken_exam.h"
#include "constants/colors.h"
#include "marking/marking_widgets.h"

#include "richtext/delta.h"

namespace {

// Where each kind of answer keeps its question and what the question is worth.
template<class Answered> struct AnswerParts;

// Members are named by pointer so that entryOf and answerOf can be written once for both records.
// The score named here is what the question is worth and ends up in MarkingEntry::marks, not in
// finalScore.
template<> struct AnswerParts<AnsweredEssayquestion>
{
    static constexpr auto question = &AnsweredEssayquestion::essayquestion;
    static constexpr auto marks = &EssayQuestion::score;
};

template<> struct AnswerParts<AnsweredAssignmentQuestion>
{
    static constexpr auto question = &AnsweredAssignmentQuestion::assignmentQuestion;
    static constexpr auto marks = &AssignmentQuestion::marksAvailable;
};

// Only assignment answers carry pictures of the answer.
template<class Answered> MarkingEntry entryOf(const Answered &answered)
{
    using Parts = AnswerParts<Answered>;
    const auto &q = answered.*Parts::question;
    MarkingEntry entry;
    entry.instruction = q.instruction;
    entry.question = q.question;
    entry.image = q.image;
    entry.iscomplete = q.iscomplete;
    entry.marks = q.*Parts::marks;
    entry.answer = answered.answer;
    entry.isanswered = answered.isanswered;
    // The test depends on the template argument, so for a record without an image member this
    // branch is dropped at compile time instead of failing to compile. answerImages then stays
    // empty.
    if constexpr (requires { answered.image; }) {
        entry.answerImages = answered.image;
    }
    return entry;
}

// The inverse of entryOf, field by field: a field added to one has to be added to the other, or it
// is lost when a marking is read and stored again. The general comment and final score have no
// place in an answered record, so markedOf supplies them.
template<class Answered> Answered answerOf(const MarkingEntry &entry)
{
    using Parts = AnswerParts<Answered>;
    Answered answered;
    auto &q = answered.*Parts::question;
    q.instruction = entry.instruction;
    q.question = entry.question;
    q.image = entry.image;
    q.iscomplete = entry.iscomplete;
    q.*Parts::marks = entry.marks;
    answered.answer = entry.answer;
    answered.isanswered = entry.isanswered;
    if constexpr (requires { answered.image; }) {
        answered.image = entry.answerImages;
    }
    return answered;
}

// Comment and score stay optional on the way through, so an entry that was not yet marked remains
// distinguishable from one given 0.
template<class Marked> MarkingEntry entryOfMarked(const Marked &question)
{
    MarkingEntry entry = entryOf(question.answered);
    entry.generalComment = question.generalComment;
    entry.finalScore = question.finalScore;
    return entry;
}

// The answered record's type is taken from the marked record itself. The braces pass their values
// by position, so their order has to follow that of the record: answer, comment, score.
template<class Marked> Marked markedOf(const MarkingEntry &entry)
{
    return {answerOf<decltype(Marked::answered)>(entry), entry.generalComment, entry.finalScore};
}

// The type is compared exactly because QVariant::value gives a default-made record on a mismatch,
// which would look like a real but empty marking. An invalid QVariant fails the comparison too and
// gives nullopt.
template<typename Record> std::optional<Marking> takeBackAs(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<Record>()) {
        return std::nullopt;
    }
    return markingOf(value.value<Record>());
}

// alpha runs from 0 (transparent) to 1 (opaque). The colour comes in by value, so the shared
// constant passed in is not changed.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// Summed afresh from the entries, without reading or updating marking.finalScore. Scores of 2.5,
// none and 4 give 6.5.
double awardedTotal(const Marking &marking)
{
    double total = 0;
    for (const MarkingEntry &entry : marking.entries) {
        total += entry.finalScore.value_or(0);
    }
    return total;
}

double availableTotal(const Marking &marking)
{
    double total = 0;
    for (const MarkingEntry &entry : marking.entries) {
        total += entry.marks;
    }
    return total;
}

MarkingEntry markingEntryOf(const MarkedEssayQuestion &question)
{
    return entryOfMarked(question);
}

MarkedEssayQuestion markedEssayQuestionOf(const MarkingEntry &entry)
{
    return markedOf<MarkedEssayQuestion>(entry);
}

MarkingEntry markingEntryOf(const MarkedAssignmentQuestion &question)
{
    return entryOfMarked(question);
}

MarkedAssignmentQuestion markedAssignmentQuestionOf(const MarkingEntry &entry)
{
    return markedOf<MarkedAssignmentQuestion>(entry);
}

namespace {

// The question's type selects the markingEntryOf overload. The record's total is taken as it
// stands, even when absent, and is not recomputed from the entries.
template<typename Question>
Marking markingFrom(const QList<Question> &questions, std::optional<double> total)
{
    Marking marking;
    for (const Question &question : questions) {
        marking.entries.append(markingEntryOf(question));
    }
    marking.finalScore = total;
    return marking;
}

// Question appears only in the return type and cannot be deduced, so callers name it. Order is
// kept, which lets an index mean the same answer in both forms.
template<typename Question, typename ToQuestion>
QList<Question> questionsFrom(const Marking &marking, ToQuestion toQuestion)
{
    QList<Question> questions;
    for (const MarkingEntry &entry : marking.entries) {
        questions.append(toQuestion(entry));
    }
    return questions;
}

template<typename Answer> Marking markingOfAnswers(const QList<Answer> &answers)
{
    Marking marking;
    for (const Answer &answer : answers) {
        marking.entries.append(entryOf(answer));
    }
    // The total starts at 0.0 while the entries' own scores stay unset, so a new marking has a
    // total although none of its answers has been scored.
    marking.finalScore = 0.0;
    return marking;
}

} // namespace

Marking markingOf(const MarkedEssay &marked)
{
    return markingFrom(marked.markedEssayQuestions, marked.finalScore);
}

MarkedEssay markedEssayOf(const Marking &marking)
{
    return {questionsFrom<MarkedEssayQuestion>(marking, markedEssayQuestionOf), marking.finalScore};
}

Marking markingOf(const MarkedAssignment &marked)
{
    return markingFrom(marked.markedAssignmentQuestions, marked.finalScore);
}

MarkedAssignment markedAssignmentOf(const Marking &marking)
{
    return {questionsFrom<MarkedAssignmentQuestion>(marking, markedAssignmentQuestionOf),
            marking.finalScore};
}

Marking newMarking(const QList<AnsweredEssayquestion> &answers)
{
    return markingOfAnswers(answers);
}

Marking newMarking(const QList<AnsweredAssignmentQuestion> &answers)
{
    return markingOfAnswers(answers);
}

// Built on the first call and kept for the rest of the program, so callers may hold the reference
// or a pointer to it, as MarkingOverview does.
const MarkingKind &examMarkingKind()
{
    static const MarkingKind kind = [] {
        MarkingKind k;
        k.table = QStringLiteral("submissions");
        k.readTable = QStringLiteral("visible_submissions");
        k.itemColumn = QStringLiteral("exam_id");
        k.markingColumn = QStringLiteral("marked_essay");
        k.releaseColumn = QStringLiteral("essay_is_marked");
        k.read = [](const QVariantMap &map) {
            return markingOf(MarkedEssay::fromMap(map));
        };
        k.toMap = [](const Marking &marking) {
            return markedEssayOf(marking).toMap();
        };
        // handBack and takeBack must agree on the record type: takeBackAs rejects a QVariant that
        // holds anything but a MarkedEssay.
        k.handBack = [](const Marking &marking) {
            return QVariant::fromValue(markedEssayOf(marking));
        };
        k.takeBack = takeBackAs<MarkedEssay>;
        // Blank (never opened) or an empty document (opened and left empty) is unanswered.
        k.countsAsAnswered = [](const QString &answer) {
            if (answer.trimmed().isEmpty()) {
                return false;
            }
            const richtext::StoredDocument stored = richtext::readStoredDocument(answer);
            // Text that cannot be read as a stored document still counts as answered; only a
            // readable one of length 0 or 1 does not. Length 1 is allowed for because an empty
            // document can still hold its closing line break.
            return !(stored.readable && stored.document.length() <= 1);
        };
        k.overviewTitle = QStringLiteral("ESSAY QUESTION");
        k.markButton = QStringLiteral("Mark Essay");
        k.releaseQuestion = QStringLiteral(
            "Are you sure?. this will make available to the student the essay for viewing");
        k.pageTitle = QStringLiteral("MARK ESSAY");
        k.viewerListTitle = QStringLiteral("ESSAY QUESTIONS");
        k.viewerPageTitle = QStringLiteral("REVIEW ESSAY");
        k.commentLook = examCommentLook();
        k.panelLook = markingPanelLook();
        k.sliderDecimals = 1;
        return k;
    }();
    return kind;
}

const MarkingKind &assignmentMarkingKind()
{
    static const MarkingKind kind = [] {
        MarkingKind k;
        k.table = QStringLiteral("assignment_submissions");
        k.readTable = QStringLiteral("visible_assignment_submissions");
        k.itemColumn = QStringLiteral("assignment_id");
        k.markingColumn = QStringLiteral("marked_assignment");
        k.releaseColumn = QStringLiteral("is_marked");
        k.read = [](const QVariantMap &map) {
            return markingOf(MarkedAssignment::fromMap(map));
        };
        k.toMap = [](const Marking &marking) {
            return markedAssignmentOf(marking).toMap();
        };
        k.handBack = [](const Marking &marking) {
            return QVariant::fromValue(markedAssignmentOf(marking));
        };
        k.takeBack = takeBackAs<MarkedAssignment>;
        // Only blanks and this one exact text count as unanswered.
        k.countsAsAnswered = [](const QString &answer) {
            const QString trimmed = answer.trimmed();
            // The raw literal keeps \n as a backslash followed by an n, as JSON writes a line
            // break, so it is compared with the stored characters themselves. The same document
            // with a space after a colon would differ and count as answered.
            return !trimmed.isEmpty() && trimmed != QLatin1String(R"({"ops":[{"insert":"\n"}]})");
        };
        k.overviewTitle = QStringLiteral("ASSIGNMENT QUESTIONS");
        k.markButton = QStringLiteral("Mark Assignment");
        k.releaseQuestion = QStringLiteral(
            "Are you sure?. this will make available to the student the assignment for viewing");
        k.pageTitle = QStringLiteral("MARK ASSIGNMENT");
        k.viewerListTitle = QStringLiteral("ASSIGNMENT REVIEW");
        k.viewerPageTitle = QStringLiteral("REVIEW ASSIGNMENT");
        k.commentLook = {withAlpha(Colors::black, 0.87), withAlpha(Colors::black, 0.12),
                         withAlpha(Colors::black, 0.45)};
        k.panelLook.background = withAlpha(Colors::secondary, 0.08);
        k.panelLook.cornerRadius = 8;
        // A slider score of 2.46 stays 2.46 here, while the exam's single decimal makes it 2.5.
        k.sliderDecimals = 2;
        // MarkingOverview relies on this flag as well: a marking handed back under it is taken as
        // a sign that the row holds one.
        k.handBackSavedOnly = true;
        k.coverWhileSaving = true;
        k.viewerListStatus = true;
        return k;
    }();
    return kind;
}
