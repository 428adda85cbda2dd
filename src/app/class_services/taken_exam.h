#pragma once

#include "class_services/exam_records.h"
#include "class_services/suspicion.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// A student's answer to one essay question.
struct AnsweredEssayquestion
{
    EssayQuestion essayquestion;
    // Rich-text document; in a marked essay, the marked-up document with comments.
    QString answer;
    bool isanswered = false;
    // The text typed into the answer since its last Save, kept a few seconds after typing stops
    // so that a crash loses no more than that; absent when the answer as saved is all there is
    // (and in copies stored before it was kept). Stored form only: the backend never sees it,
    // and an attempt that ends takes it as its answer (class_services/essay_drafts.h).
    std::optional<QString> draft;

    QVariantMap toMap() const;
    static AnsweredEssayquestion fromMap(const QVariantMap &map);

    bool operator==(const AnsweredEssayquestion &) const = default;
};

// A student's answers to an essay part.
struct AnsweredEssayService
{
    QString name;
    QList<AnsweredEssayquestion> answers;
    DateTime daytaken;
    std::optional<qint64> score;
    // Whole minutes.
    qint64 duration = 0;
    std::optional<QString> instruction;

    // "daytaken" is the ISO text of the time as held (a local time has no zone designator).
    QVariantMap toMap() const;
    // "daytaken" is parsed without conversion.
    static AnsweredEssayService fromMap(const QVariantMap &map);

    bool operator==(const AnsweredEssayService &) const = default;
};

struct MarkedEssayQuestion
{
    AnsweredEssayquestion answered;
    std::optional<QString> generalComment;
    std::optional<double> finalScore;

    QVariantMap toMap() const;
    static MarkedEssayQuestion fromMap(const QVariantMap &map);

    bool operator==(const MarkedEssayQuestion &) const = default;
};

struct MarkedEssay
{
    QList<MarkedEssayQuestion> markedEssayQuestions;
    std::optional<double> finalScore;

    QVariantMap toMap() const;
    static MarkedEssay fromMap(const QVariantMap &map);

    bool operator==(const MarkedEssay &) const = default;
};

// One attempt of an exam. No map form: it travels as a submission row.
struct TakenExam
{
    QString examName;
    QList<Answer> answers;
    // Number of "normal" entries answered correctly.
    qint64 score = 0;
    DateTime daytaken;
    std::optional<AnsweredEssayService> essayAnswers;
    QString studentId;
    // The exam's server id; the attempt's key in every store that holds it.
    std::optional<QString> examId;
    QString studentName;
    DateTime objResult;
    std::optional<SuspicionReport> objSuspicion;
    std::optional<SuspicionReport> essaySuspicion;
    bool faceMonitorUsed = false;
    std::optional<FaceSuspicionReport> objFaceSuspicion;
    std::optional<FaceSuspicionReport> essayFaceSuspicion;
    std::optional<DateTime> submittedAt;
    QString lastError;

    bool operator==(const TakenExam &) const = default;
};
