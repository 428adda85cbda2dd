#pragma once

#include "assignments/assignment_services/assignment_adapters.h"
#include "class_services/exam_records.h"
#include "class_services/recycled.h"
#include "class_services/suspicion.h"
#include "class_services/taken_exam.h"
#include "class_services/time_values.h"

#include "local_store/record_io.h"
#include "local_store/store_result.h"

#include <optional>

class TypeRegistry;

// Stored forms of the records. Each adapter has the record's fixed type id and writes every
// field once under its fixed index (absent optional fields as null); read() gives nothing when
// a required field is missing or of another kind (the reader keeps the error). Type ids and
// field indices never change once stores exist.

struct QuestionAdapter
{
    static constexpr int typeId = 0;
    static void write(RecordWriter &w, const Question &q);
    static std::optional<Question> read(RecordReader &r);
};

struct AnswerAdapter
{
    static constexpr int typeId = 1;
    static void write(RecordWriter &w, const Answer &a);
    static std::optional<Answer> read(RecordReader &r);
};

struct OptionsAdapter
{
    static constexpr int typeId = 2;
    static void write(RecordWriter &w, const Options &o);
    static std::optional<Options> read(RecordReader &r);
};

struct ExamAdapter
{
    static constexpr int typeId = 4;
    static void write(RecordWriter &w, const Exam &e);
    static std::optional<Exam> read(RecordReader &r);
};

struct TakenExamAdapter
{
    static constexpr int typeId = 5;
    static void write(RecordWriter &w, const TakenExam &t);
    static std::optional<TakenExam> read(RecordReader &r);
};

struct TimeOfDayAdapter
{
    static constexpr int typeId = 7;
    static void write(RecordWriter &w, const TimeOfDay &t);
    static std::optional<TimeOfDay> read(RecordReader &r);
};

struct EssayAdapter
{
    static constexpr int typeId = 9;
    static void write(RecordWriter &w, const Essay &e);
    static std::optional<Essay> read(RecordReader &r);
};

struct EssayQuestionAdapter
{
    static constexpr int typeId = 10;
    static void write(RecordWriter &w, const EssayQuestion &q);
    static std::optional<EssayQuestion> read(RecordReader &r);
};

struct AnsweredEssayServiceAdapter
{
    static constexpr int typeId = 12;
    static void write(RecordWriter &w, const AnsweredEssayService &s);
    static std::optional<AnsweredEssayService> read(RecordReader &r);
};

struct AnsweredEssayquestionAdapter
{
    static constexpr int typeId = 13;
    static void write(RecordWriter &w, const AnsweredEssayquestion &a);
    static std::optional<AnsweredEssayquestion> read(RecordReader &r);
};

struct BlurMonitorAdapter
{
    static constexpr int typeId = 14;
    static void write(RecordWriter &w, const BlurMonitor &m);
    static std::optional<BlurMonitor> read(RecordReader &r);
};

struct SuspicionReportAdapter
{
    static constexpr int typeId = 15;
    static void write(RecordWriter &w, const SuspicionReport &s);
    static std::optional<SuspicionReport> read(RecordReader &r);
};

struct FaceSuspicionReportAdapter
{
    static constexpr int typeId = 16;
    static void write(RecordWriter &w, const FaceSuspicionReport &f);
    static std::optional<FaceSuspicionReport> read(RecordReader &r);
};

struct MarkedEssayQuestionAdapter
{
    static constexpr int typeId = 20;
    static void write(RecordWriter &w, const MarkedEssayQuestion &m);
    static std::optional<MarkedEssayQuestion> read(RecordReader &r);
};

struct MarkedEssayAdapter
{
    static constexpr int typeId = 21;
    static void write(RecordWriter &w, const MarkedEssay &m);
    static std::optional<MarkedEssay> read(RecordReader &r);
};

// Durations keep whole milliseconds (truncated toward zero).
struct DurationAdapter
{
    static constexpr int typeId = 40;
    static void write(RecordWriter &w, const Duration &d);
    static std::optional<Duration> read(RecordReader &r);
};

// The recycle-bin entries: three tagged values in a row (the item, its previous key, the
// deletion time as whole milliseconds since the epoch), no count and no indices. The exam and
// the assignment bins differ only in the item.
template<class Entry, class Item, Item Entry::*itemOf, int id> struct RecycledEntryAdapter
{
    static constexpr int typeId = id;
    static void write(RawRecordWriter &w, const Entry &e);
    static std::optional<Entry> read(RawRecordReader &r);
};

using RecycledExamAdapter = RecycledEntryAdapter<RecycledExam, Exam, &RecycledExam::exam, 60>;
using RecycledAssignmentAdapter =
    RecycledEntryAdapter<RecycledAssignment, Assignment, &RecycledAssignment::assignment, 61>;

extern template struct RecycledEntryAdapter<RecycledExam, Exam, &RecycledExam::exam, 60>;
extern template struct RecycledEntryAdapter<RecycledAssignment, Assignment,
                                            &RecycledAssignment::assignment, 61>;

// Registers the 26 record adapters of the application under their type ids. Fails at the
// first id that already has an adapter (nothing after it is registered).
StoreResult registerRecordAdapters(TypeRegistry &registry);
