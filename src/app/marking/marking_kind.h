#pragma once

#include "marking/highlight_comments.h"
#include "providers/question_panel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

struct AnsweredEssayquestion;
struct AnsweredAssignmentQuestion;
struct MarkedEssay;
struct MarkedEssayQuestion;
struct MarkedAssignment;
struct MarkedAssignmentQuestion;

// One answer of a marking as the marking pages handle it, whether it belongs to the essay part
// of an exam (MarkedEssayQuestion) or to an essay assignment (MarkedAssignmentQuestion): the
// question, the student's answer (carrying the highlight comments once marked), the marker's
// general comment and the score awarded. Both records convert to it and back without loss.
struct MarkingEntry
{
    std::optional<QString> instruction;
    QString question; // stored rich text
    std::optional<QByteArray> image;
    bool iscomplete = false;
    double marks = 0; // what the question is worth
    QString answer;   // stored rich text; empty while the student never opened the question
    bool isanswered = false;
    QList<QByteArray> answerImages;        // assignments keep the pictures of the answer
    std::optional<QString> generalComment; // none until the entry is first saved
    std::optional<double> finalScore;      // none until the entry is first saved

    bool operator==(const MarkingEntry &) const = default;
};

struct Marking
{
    QList<MarkingEntry> entries;
    std::optional<double> finalScore; // the total awarded

    bool operator==(const Marking &) const = default;
};

// The sum of the entries' scores, an entry without one counting 0.
double awardedTotal(const Marking &marking);
// The sum of what the entries' questions are worth.
double availableTotal(const Marking &marking);

// What sets the marking of an exam's essay part apart from that of an essay assignment: where
// the marking is kept, how its record is stored and handed back, and the pages' words and looks.
struct MarkingKind
{
    // The submissions table, its column naming the exam or assignment, the column holding the
    // marking and the flag that lets the student see it. The table takes the marking's updates;
    // the marking is read from readTable, the server's view of the rows that gives the marking
    // to the exam's or assignment's creator, and to the student only once it is released.
    QString table;
    QString readTable;
    QString itemColumn;
    QString markingColumn;
    QString releaseColumn;

    // The stored form: read (throws RecordError for a value that is no marking) and written.
    std::function<Marking(const QVariantMap &)> read;
    std::function<QVariantMap(const Marking &)> toMap;
    // What a closing page hands back, and how the page below reads it (none for anything else).
    std::function<QVariant(const Marking &)> handBack;
    std::function<std::optional<Marking>(const QVariant &)> takeBack;
    // Whether a card of the overview shows the answered tick.
    std::function<bool(const QString &answer)> countsAsAnswered;

    QString overviewTitle;   // the marking overview
    QString markButton;      // its cards' button
    QString releaseQuestion; // the text of its "Confirm Save" dialog
    QString pageTitle;       // the marking page
    QString viewerListTitle; // the student's list of marked answers
    QString viewerPageTitle; // the student's view of one marked answer
    CommentLook commentLook;
    QuestionPanel::Look panelLook;
    // Decimals of the score field when the slider moves: the slider's score is rounded to them.
    int sliderDecimals = 1;
    // The marking page hands back the marking as of its last successful save (nothing without
    // one) instead of the marking with every save's values, stored or not.
    bool handBackSavedOnly = false;
    // The marking page lays a blurred, darkened layer with a spinner over its body while a save
    // runs (else the save button shows the spinner and stays usable).
    bool coverWhileSaving = false;
    // The student's list shows the clock, the date and the battery beside its total.
    bool viewerListStatus = false;
};

const MarkingKind &examMarkingKind();
const MarkingKind &assignmentMarkingKind();

MarkingEntry markingEntryOf(const MarkedEssayQuestion &question);
MarkedEssayQuestion markedEssayQuestionOf(const MarkingEntry &entry);
MarkingEntry markingEntryOf(const MarkedAssignmentQuestion &question);
MarkedAssignmentQuestion markedAssignmentQuestionOf(const MarkingEntry &entry);
Marking markingOf(const MarkedEssay &marked);
MarkedEssay markedEssayOf(const Marking &marking);
Marking markingOf(const MarkedAssignment &marked);
MarkedAssignment markedAssignmentOf(const Marking &marking);

// A new marking of these answers: one entry each, in order, without comment or score, total 0.
Marking newMarking(const QList<AnsweredEssayquestion> &answers);
Marking newMarking(const QList<AnsweredAssignmentQuestion> &answers);
