#pragma once

#include "class_services/assignment_records.h"
#include "class_services/exam_records.h"

#include <QString>

// A deleted made exam in the recycle bin, with the key it had and when it was deleted.
struct RecycledExam
{
    Exam exam;
    // Its key in the made-exams store (its name).
    QString previousKey;
    // Local time; the stored form keeps whole milliseconds.
    DateTime deletedAt;

    bool operator==(const RecycledExam &) const = default;
};

// A deleted made assignment in the recycle bin.
struct RecycledAssignment
{
    Assignment assignment;
    QString previousKey;
    DateTime deletedAt;

    bool operator==(const RecycledAssignment &) const = default;
};
