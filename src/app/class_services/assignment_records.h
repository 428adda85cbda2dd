#pragma once

#include "class_services/exam_records.h"
#include "class_services/record_kinds.h"
#include "class_services/record_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// One essay question of an assignment.
struct AssignmentQuestion
{
    std::optional<QString> instruction;
    QString question;
    std::optional<QByteArray> image;
    bool iscomplete = false;
    double marksAvailable = 0;

    QVariantMap toMap() const;
    static AssignmentQuestion fromMap(const QVariantMap &map);

    bool operator==(const AssignmentQuestion &) const = default;
};

// One objective question or section heading of an assignment or practice.
struct ObjAssignmentQuestion
{
    std::optional<QString> instruction;
    QString question;
    std::optional<QByteArray> image;
    bool iscomplete = false;
    // "A" to "E"; "F" when not set.
    QString correctAnswer = noAnswerLetter;
    Options options;
    // "normal" or "section".
    QString type = EntryType::normal;

    QVariantMap toMap() const;
    static ObjAssignmentQuestion fromMap(const QVariantMap &map);

    bool operator==(const ObjAssignmentQuestion &) const = default;
};

// An assignment or a practice.
struct Assignment
{
    std::optional<QString> id;
    std::optional<QList<AssignmentQuestion>> essayQuestions;
    QString name;
    QString instruction;
    double totalPossibleScore = 0;
    std::optional<DateTime> dueDate;
    std::optional<QString> accessKey;
    std::optional<QString> accessPassword;
    bool isFinished = false;
    std::optional<QList<ObjAssignmentQuestion>> objectiveQuestions;
    // "essay" or "objective".
    QString type;

    // The row of `assignments` (withDueDate) or `practice_assignments`. Throws RecordTypeError
    // when the question list of the type is absent, or withDueDate is set without a due date.
    QVariantMap toMap(const QString &createdBy, bool withDueDate) const;
    static Assignment fromMap(const QVariantMap &map, bool withDueDate);

    bool operator==(const Assignment &) const = default;
};

// The marks an assignment offers: the sum of its essay questions' marks for the type "essay",
// else one mark per objective question.
double possibleScore(const Assignment &assignment);

// What "Upload as Practice" publishes of assignment: the same id, name, instruction, score,
// credentials, completion and objective questions; the type "objective", no due date and no
// essay questions.
Assignment practiceCopy(const Assignment &assignment);

// A student's answer to one essay question.
struct AnsweredAssignmentQuestion
{
    AssignmentQuestion assignmentQuestion;
    QString answer;
    bool isanswered = false;
    QList<QByteArray> image;
    // The text typed since the answer's last Save, as AnsweredEssayquestion::draft keeps it.
    // Stored form only: the backend never sees it.
    std::optional<QString> draft;

    QVariantMap toMap() const;
    static AnsweredAssignmentQuestion fromMap(const QVariantMap &map);

    bool operator==(const AnsweredAssignmentQuestion &) const = default;
};

// A student's answer to one objective question; also the answer of a practice attempt.
struct ObjAnsweredAssignmentQuestion
{
    ObjAssignmentQuestion assignmentQuestion;
    // The chosen letter; empty when none.
    QString userAnswer;
    bool isanswered = false;
    QList<QByteArray> image;

    QVariantMap toMap() const;
    static ObjAnsweredAssignmentQuestion fromMap(const QVariantMap &map);

    bool operator==(const ObjAnsweredAssignmentQuestion &) const = default;
};

// A student's copy of an assignment being answered or submitted.
struct AnsweredAssignment
{
    QString name;
    std::optional<QList<AnsweredAssignmentQuestion>> essayAnswers;
    std::optional<DateTime> submittedAt;
    std::optional<QString> studentId;
    // The server id; the key in the downloaded- and taken-assignments stores. Stored form only.
    QString assignmentId;
    QString instruction;
    DateTime dueDate;
    QString studentName;
    // "essay" or "objective".
    QString type;
    std::optional<QList<ObjAnsweredAssignmentQuestion>> objectiveAnswers;
    // Set (true) on the copy being answered while a send of it has failed and none has got
    // through since; absent otherwise, as in copies stored before it was kept. Stored form
    // only: the backend never sees it.
    std::optional<bool> notSent;
    // The identity that every send of this copy carries (its row's write_id), given at its first
    // send; absent before, as in copies stored before it was kept. Stored form only.
    std::optional<QString> writeId;

    // The `answered_assignment` column. "submittedAt" is now() in UTC, not the record's own.
    // Throws RecordTypeError when the answer list of the type is absent.
    QVariantMap toMap(const LocalClock &now = localNow) const;
    // assignmentId is always empty.
    static AnsweredAssignment fromMap(const QVariantMap &map);

    bool operator==(const AnsweredAssignment &) const = default;
};

struct MarkedAssignmentQuestion
{
    AnsweredAssignmentQuestion answered;
    std::optional<QString> generalComment;
    std::optional<double> finalScore;

    QVariantMap toMap() const;
    static MarkedAssignmentQuestion fromMap(const QVariantMap &map);

    bool operator==(const MarkedAssignmentQuestion &) const = default;
};

struct MarkedAssignment
{
    QList<MarkedAssignmentQuestion> markedAssignmentQuestions;
    std::optional<double> finalScore;

    QVariantMap toMap() const;
    static MarkedAssignment fromMap(const QVariantMap &map);

    bool operator==(const MarkedAssignment &) const = default;
};
