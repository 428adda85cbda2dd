#pragma once

#include "class_services/assignment_adapters.h"
#include "class_services/exam_records.h"
#include "class_services/recycled.h"
#include "class_services/suspicion.h"
#include "class_services/taken_exam.h"
#include "class_services/time_values.h"

#include "local_store/field_adapter.h"
#include "local_store/record_io.h"
#include "local_store/store_result.h"

#include <optional>

class TypeRegistry;

// Stored forms of the records. Each adapter has the record's fixed type id and writes every
// field once under its fixed index (absent optional fields as null); read() gives nothing when
// a required field is missing or of another kind (the reader keeps the error). Type ids and
// field indices never change once stores exist.

struct QuestionAdapter
    : FieldAdapter<Question, 0, StoredField<0, &Question::instruction>,
                   StoredField<1, &Question::question>, StoredField<2, &Question::type>,
                   StoredField<3, &Question::options>, StoredField<4, &Question::iseanoption>,
                   StoredField<5, &Question::iscomplete>, StoredField<6, &Question::correctanswer>,
                   StoredField<7, &Question::image>>
{
    static constexpr const char *typeName = "Question";
};

struct AnswerAdapter
    : FieldAdapter<Answer, 1, StoredField<0, &Answer::question>,
                   StoredField<1, &Answer::useranswer>, StoredField<2, &Answer::isanswered>,
                   StoredField<3, &Answer::ismarkedforreview>,
                   StoredField<4, &Answer::boolsforstrikethrough>>
{
    static constexpr const char *typeName = "Answer";
};

struct OptionsAdapter : FieldAdapter<Options, 2, StoredField<0, &Options::a>,
                                     StoredField<1, &Options::b>, StoredField<2, &Options::c>,
                                     StoredField<3, &Options::d>, StoredField<4, &Options::e>>
{
    static constexpr const char *typeName = "Options";
};

struct ExamAdapter
    : FieldAdapter<Exam, 4, StoredField<0, &Exam::name>, StoredField<1, &Exam::duration>,
                   StoredField<2, &Exam::createdAt>, StoredField<3, &Exam::startDate>,
                   StoredField<4, &Exam::pin>, StoredField<5, &Exam::questions>,
                   StoredField<6, &Exam::isComplete>, StoredField<7, &Exam::latestTime>,
                   StoredField<8, &Exam::type>, StoredField<9, &Exam::shuffle>,
                   StoredField<10, &Exam::hasEssay>, StoredField<11, &Exam::essay>,
                   StoredField<12, &Exam::accessKey>, StoredField<13, &Exam::accessPassword>,
                   StoredField<14, &Exam::revoked>, StoredField<15, &Exam::id>,
                   StoredField<16, &Exam::objResult>, StoredField<17, &Exam::enableFaceMonitor>>
{
    static constexpr const char *typeName = "Exam";
};

struct TakenExamAdapter
    : FieldAdapter<
          TakenExam, 5, StoredField<0, &TakenExam::examName>, StoredField<1, &TakenExam::answers>,
          StoredField<2, &TakenExam::score>, StoredField<3, &TakenExam::daytaken>,
          StoredField<4, &TakenExam::essayAnswers>, StoredField<5, &TakenExam::studentId>,
          StoredField<6, &TakenExam::examId>, StoredField<7, &TakenExam::studentName>,
          StoredField<8, &TakenExam::objResult>, StoredField<9, &TakenExam::objSuspicion>,
          StoredField<10, &TakenExam::essaySuspicion>, StoredField<11, &TakenExam::faceMonitorUsed>,
          StoredField<12, &TakenExam::objFaceSuspicion>,
          StoredField<13, &TakenExam::essayFaceSuspicion>, StoredField<14, &TakenExam::submittedAt>,
          StoredField<15, &TakenExam::lastError>>
{
    static constexpr const char *typeName = "TakenExam";
};

struct TimeOfDayAdapter
{
    using Record = TimeOfDay;
    static constexpr const char *typeName = "TimeOfDay";
    static constexpr int typeId = 7;
    static void write(RecordWriter &w, const TimeOfDay &t);
    static std::optional<TimeOfDay> read(RecordReader &r);
};

struct EssayAdapter
    : FieldAdapter<Essay, 9, StoredField<0, &Essay::name>, StoredField<1, &Essay::questions>,
                   StoredField<2, &Essay::duration>, StoredField<3, &Essay::instructions>>
{
    static constexpr const char *typeName = "Essay";
};

struct EssayQuestionAdapter
    : FieldAdapter<EssayQuestion, 10, StoredField<0, &EssayQuestion::instruction>,
                   StoredField<1, &EssayQuestion::question>, StoredField<2, &EssayQuestion::image>,
                   StoredField<3, &EssayQuestion::iscomplete>,
                   StoredField<4, &EssayQuestion::score>>
{
    static constexpr const char *typeName = "EssayQuestion";
};

struct AnsweredEssayServiceAdapter
    : FieldAdapter<AnsweredEssayService, 12, StoredField<0, &AnsweredEssayService::name>,
                   StoredField<1, &AnsweredEssayService::answers>,
                   StoredField<2, &AnsweredEssayService::daytaken>,
                   StoredField<3, &AnsweredEssayService::score>,
                   StoredField<4, &AnsweredEssayService::duration>,
                   StoredField<5, &AnsweredEssayService::instruction>>
{
    static constexpr const char *typeName = "AnsweredEssayService";
};

struct AnsweredEssayquestionAdapter
    : FieldAdapter<AnsweredEssayquestion, 13, StoredField<0, &AnsweredEssayquestion::essayquestion>,
                   StoredField<1, &AnsweredEssayquestion::answer>,
                   StoredField<2, &AnsweredEssayquestion::isanswered>,
                   StoredField<3, &AnsweredEssayquestion::draft>>
{
    static constexpr const char *typeName = "AnsweredEssayquestion";
};

struct BlurMonitorAdapter
{
    using Record = BlurMonitor;
    static constexpr const char *typeName = "BlurMonitor";
    static constexpr int typeId = 14;
    static void write(RecordWriter &w, const BlurMonitor &m);
    static std::optional<BlurMonitor> read(RecordReader &r);
};

struct SuspicionReportAdapter
    : FieldAdapter<SuspicionReport, 15, StoredField<0, &SuspicionReport::blurCount>,
                   StoredField<1, &SuspicionReport::blurTimes>,
                   StoredField<2, &SuspicionReport::blurDurations>,
                   StoredField<3, &SuspicionReport::suspicionScore>,
                   StoredField<4, &SuspicionReport::suspicionLevel>,
                   StoredField<5, &SuspicionReport::suspicionReasons>,
                   StoredField<6, &SuspicionReport::exitReason>>
{
    static constexpr const char *typeName = "SuspicionReport";
};

struct FaceSuspicionReportAdapter
    : FieldAdapter<FaceSuspicionReport, 16, StoredField<0, &FaceSuspicionReport::noFaceCount>,
                   StoredField<1, &FaceSuspicionReport::timestamps>,
                   StoredField<2, &FaceSuspicionReport::score>,
                   StoredField<3, &FaceSuspicionReport::level>,
                   StoredField<4, &FaceSuspicionReport::reasons>>
{
    static constexpr const char *typeName = "FaceSuspicionReport";
};

struct MarkedEssayQuestionAdapter
    : FieldAdapter<MarkedEssayQuestion, 20, StoredField<0, &MarkedEssayQuestion::answered>,
                   StoredField<1, &MarkedEssayQuestion::generalComment>,
                   StoredField<2, &MarkedEssayQuestion::finalScore>>
{
    static constexpr const char *typeName = "MarkedEssayQuestion";
};

struct MarkedEssayAdapter
    : FieldAdapter<MarkedEssay, 21, StoredField<0, &MarkedEssay::markedEssayQuestions>,
                   StoredField<1, &MarkedEssay::finalScore>>
{
    static constexpr const char *typeName = "MarkedEssay";
};

// Durations keep whole milliseconds (truncated toward zero).
struct DurationAdapter
{
    using Record = Duration;
    static constexpr const char *typeName = "Duration";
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

// An attempt's exam content (its questions, pictures included, and its essay questions) stays the
// same from the start of the attempt to its end: the in-progress store keeps it once, and each
// autosave writes the answers and the attempt's state, with the questions left empty (see
// RecordSplit). The part is a list of two values: the questions of the answers in order, and the
// essay questions of the essay answers in order (null without an essay part).
struct TakenExamSplit
{
    static constexpr int headTypeId = 6;
    static constexpr const char *headName = "TakenExamProgress";
    static bool holdsPart(const StoreValue &part, const TakenExam &attempt);
    static StoreValue part(const TakenExam &attempt);
    static TakenExam rest(const TakenExam &attempt);
    static std::optional<TakenExam> join(const TakenExam &rest, const StoreValue &part,
                                         QString *error);
};

// Registers the 26 record adapters of the application under their type ids. Fails at the
// first id that already has an adapter (nothing after it is registered). Attempts are kept in
// two parts (TakenExamSplit) in the stores opened for them.
StoreResult registerRecordAdapters(TypeRegistry &registry);
