#pragma once

#include "class_services/exam_records.h"

#include <QList>
#include <QString>

// How much an exam weighs on its way to the backend, told before it is sent.
//
// The backend takes at most backendRequestLimit bytes in one request and refuses a larger one
// with 413 before it reaches the database. The hosted service sits behind an edge network whose
// documented limit for a request body is 100 MB on the plans it names by default
// (https://developers.cloudflare.com/workers/platform/limits/#request-limits, the edge that
// https://supabase.com/docs/guides/troubleshooting names in front of its Data API); the local
// server refuses past the same figure. An MB here is a million bytes.
inline constexpr qint64 backendRequestLimit = 100'000'000;

// The bytes that the pictures of one question of an exam take in its requests: its own picture
// and the pictures inside its text and options.
struct QuestionPictures
{
    // "question 3" (numbered as students see them: sections are not counted) or "essay
    // question 2".
    QString label;
    qint64 bytes = 0;
};

struct ExamSize
{
    // The larger of the exam's upload and of a student's submission of it (which carries every
    // question again with its pictures), as sent.
    qint64 bytes = 0;
    // The questions with pictures, heaviest first.
    QList<QuestionPictures> pictures;

    bool isTooLarge() const { return bytes > backendRequestLimit; }
    qint64 excess() const { return bytes - backendRequestLimit; }
};

// The size of exam's requests, worked out from the rows that its upload and a submission send.
ExamSize examRequestSize(const Exam &exam);

// "12.4 MB" (one decimal, a million bytes to the MB; "0.1 MB" at least).
QString megabytesText(qint64 bytes);

// "12.4 MB of the 100.0 MB the backend takes".
QString examSizeText(const ExamSize &size);

// What the teacher reads of an exam too large to upload: its size, how much it is over the
// limit, and the questions whose pictures make it so (the heaviest, until leaving them out
// would bring it under the limit). Empty when the exam is not too large.
QString examTooLargeText(const ExamSize &size);
