/*
 * Declares the adapters that turn assignment records into their stored form and back, with no
 * state of their own. Each pairs one fixed type id with a static write, which takes a record and a
 * RecordWriter, and a static read, which builds the record from a RecordReader. A read returns an
 * optional, so its caller has to check for an empty result. registerAssignmentAdapters makes them
 * known to a TypeRegistry and reports the outcome as a StoreResult.
 */
#pragma once

#include "assignments/assignment_services/assignment_records.h"

#include "local_store/record_io.h"
#include "local_store/store_result.h"

#include <optional>

class TypeRegistry;

// Stored forms of the assignment records (type ids 30..37); see class_services/record_adapters.h.

struct AssignmentAdapter
{
    static constexpr int typeId = 30;
    static void write(RecordWriter &w, const Assignment &a);
    static std::optional<Assignment> read(RecordReader &r);
};

struct AssignmentQuestionAdapter
{
    // The eight ids differ from one another; a new adapter needs one that is not in use.
    static constexpr int typeId = 31;
    static void write(RecordWriter &w, const AssignmentQuestion &q);
    static std::optional<AssignmentQuestion> read(RecordReader &r);
};

struct AnsweredAssignmentAdapter
{
    static constexpr int typeId = 32;
    static void write(RecordWriter &w, const AnsweredAssignment &a);
    static std::optional<AnsweredAssignment> read(RecordReader &r);
};

struct AnsweredAssignmentQuestionAdapter
{
    static constexpr int typeId = 33;
    static void write(RecordWriter &w, const AnsweredAssignmentQuestion &a);
    static std::optional<AnsweredAssignmentQuestion> read(RecordReader &r);
};

struct MarkedAssignmentQuestionAdapter
{
    static constexpr int typeId = 34;
    static void write(RecordWriter &w, const MarkedAssignmentQuestion &m);
    static std::optional<MarkedAssignmentQuestion> read(RecordReader &r);
};

struct MarkedAssignmentAdapter
{
    static constexpr int typeId = 35;
    static void write(RecordWriter &w, const MarkedAssignment &m);
    static std::optional<MarkedAssignment> read(RecordReader &r);
};

struct ObjAssignmentQuestionAdapter
{
    // Objective questions are a separate type from AssignmentQuestion, hence an id of their own
    // (36 beside 31).
    static constexpr int typeId = 36;
    static void write(RecordWriter &w, const ObjAssignmentQuestion &q);
    static std::optional<ObjAssignmentQuestion> read(RecordReader &r);
};

struct ObjAnsweredAssignmentQuestionAdapter
{
    static constexpr int typeId = 37;
    static void write(RecordWriter &w, const ObjAnsweredAssignmentQuestion &a);
    static std::optional<ObjAnsweredAssignmentQuestion> read(RecordReader &r);
};

// Registers the eight assignment adapters; registerRecordAdapters calls it.
StoreResult registerAssignmentAdapters(TypeRegistry &registry);
