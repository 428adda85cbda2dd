#pragma once

#include "class_services/record_kinds.h"
#include "class_services/record_time.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The option texts of one objective entry, each a rich-text document (JSON text).
struct Options
{
    std::optional<QString> a;
    std::optional<QString> b;
    std::optional<QString> c;
    std::optional<QString> d;
    std::optional<QString> e;

    // "A" to "E"; an absent option is null.
    QVariantMap toMap() const;
    // Requires "A" to "D" as texts; "E" may be missing or null.
    static Options fromMap(const QVariantMap &map);

    bool operator==(const Options &) const = default;
};

// One objective entry of an exam: a numbered, scored question ("normal") or a section
// heading ("section").
struct Question
{
    QString instruction;
    QString question;
    QString type = EntryType::normal;
    std::optional<Options> options;
    bool iseanoption = false;
    bool iscomplete = false;
    // "A" to "E"; "F" means not set.
    QString correctanswer;
    std::optional<QByteArray> image;

    QVariantMap toMap() const;
    // Every key has a default; present keys must hold their kind.
    static Question fromMap(const QVariantMap &map);

    bool operator==(const Question &) const = default;
};

// One student's answer to one entry.
struct Answer
{
    Question question;
    // "A" to "E"; "F" means not answered.
    QString useranswer = noAnswerLetter;
    bool isanswered = false;
    bool ismarkedforreview = false;
    // One flag per option, A to E.
    QList<bool> boolsforstrikethrough = {false, false, false, false, false};

    QVariantMap toMap() const;
    static Answer fromMap(const QVariantMap &map);

    bool operator==(const Answer &) const = default;
};

struct EssayQuestion
{
    std::optional<QString> instruction;
    QString question;
    std::optional<QByteArray> image;
    bool iscomplete = false;
    // The marks available.
    double score = 0;

    QVariantMap toMap() const;
    static EssayQuestion fromMap(const QVariantMap &map);

    bool operator==(const EssayQuestion &) const = default;
};

// The essay part of an exam.
struct Essay
{
    QString name;
    QList<EssayQuestion> questions;
    // Whole minutes.
    qint64 duration = 0;
    // Plain text.
    QString instructions;

    QVariantMap toMap() const;
    static Essay fromMap(const QVariantMap &map);

    bool operator==(const Essay &) const = default;
};

struct Exam
{
    QString name;
    // Time allowed for the objective part, whole minutes.
    qint64 duration = 0;
    DateTime createdAt;
    DateTime startDate;
    QString pin;
    QList<Question> questions;
    bool isComplete = false;
    DateTime latestTime;
    // "madebyuser" or "downloaded".
    QString type = ExamOrigin::madeByUser;
    bool shuffle = true;
    bool hasEssay = false;
    std::optional<Essay> essay;
    QString accessKey;
    QString accessPassword;
    bool revoked = false;
    // The server id; absent before upload.
    std::optional<QString> id;
    // When the objective score is shown to the student.
    DateTime objResult;
    bool enableFaceMonitor = false;

    // Reads a whole `exams` row; dates are converted to local time. isComplete is true.
    // "obj_result" that is missing, null or not a date gives `now`.
    static Exam fromMap(const QVariantMap &row, const LocalClock &now = localNow);

    bool operator==(const Exam &) const = default;
};
