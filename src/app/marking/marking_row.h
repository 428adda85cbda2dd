#pragma once

#include "class_services/taken_exam.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcMarking)

// The one `submissions` row of a student's attempt at an exam, and the marking kept in its
// column "marked_essay" (the map form of a MarkedEssay, or null until the essay part is first
// opened for marking) beside "essay_is_marked" (the student may see the marking).
struct SubmissionRow
{
    QString examId;
    QString submittedBy;
};

struct MarkingLoad
{
    bool ok = false;
    // With ok: the stored marking, none while the row has none (or no row is visible).
    std::optional<MarkedEssay> marking;
    QString error; // without ok: what went wrong, for the log
};

// Reads the row's "marked_essay". Fails when the request fails or the stored value cannot be
// read as a marking.
QCoro::Task<MarkingLoad> loadMarking(SubmissionRow row);

struct MarkingSave
{
    bool ok = false;
    QString error; // without ok: what went wrong, for the log
};

// Writes marking into the row's "marked_essay" and, with release, sets "essay_is_marked".
// Succeeds only when the server says that it changed the row: no row changed (the row is gone,
// or the caller did not create the exam) is a failure like a failed request.
QCoro::Task<MarkingSave> storeMarking(SubmissionRow row, MarkedEssay marking, bool release);

// The body of that update: every key of the marking written, each score as a JSON real (10.0),
// which other clients rely on.
QByteArray markingUpdateBody(const MarkedEssay &marking, bool release);

// The sum of the entries' scores, an entry without one counting 0.
double awardedTotal(const MarkedEssay &marking);
// The sum of the marks of the entries' questions.
double availableTotal(const MarkedEssay &marking);
