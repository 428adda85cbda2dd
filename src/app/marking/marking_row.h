#pragma once

#include "marking/marking_kind.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcMarking)

// The one row of a submissions table that holds a student's submission of an exam or an
// assignment, with its marking column (the map form of the marking, or null until the
// submission is first opened for marking) and its release flag (the student may see it).
struct SubmissionRow
{
    const MarkingKind *kind = nullptr;
    QString itemId; // the exam's or the assignment's server identifier
    QString submittedBy;
};

struct MarkingLoad
{
    bool ok = false;
    // With ok: the stored marking, none while the row has none (or no row is visible).
    std::optional<Marking> marking;
    QString error; // without ok: what went wrong, for the log
};

// Reads the row's marking. Fails when the request fails or the stored value cannot be read as
// a marking.
QCoro::Task<MarkingLoad> loadMarking(SubmissionRow row);

struct MarkingSave
{
    bool ok = false;
    QString error; // without ok: what went wrong, for the log
};

// Writes marking into the row and, with release, sets the release flag. Succeeds only when the
// server says that it changed the row: no row changed (the row is gone, or the caller did not
// create the exam or assignment) is a failure like a failed request.
QCoro::Task<MarkingSave> storeMarking(SubmissionRow row, Marking marking, bool release);

// The body of that update: every key of the marking written, each score as a JSON real (10.0),
// which other clients rely on.
QByteArray markingUpdateBody(const SubmissionRow &row, const Marking &marking, bool release);
