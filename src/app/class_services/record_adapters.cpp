#include "class_services/record_adapters.h"

void TimeOfDayAdapter::write(RecordWriter &w, const TimeOfDay &t)
{
    w.write(0, qint64(t.hour));
    w.write(1, qint64(t.minute));
}

std::optional<TimeOfDay> TimeOfDayAdapter::read(RecordReader &r)
{
    const auto hour = r.required<qint64>(0);
    const auto minute = r.required<qint64>(1);
    if (!r.ok()) {
        return std::nullopt;
    }
    return TimeOfDay{int(hour), int(minute)};
}

void BlurMonitorAdapter::write(RecordWriter &w, const BlurMonitor &m)
{
    w.write(0, m.blurTimestamps());
    w.write(1, m.blurDurations());
}

std::optional<BlurMonitor> BlurMonitorAdapter::read(RecordReader &r)
{
    auto starts = r.required<QList<DateTime>>(0);
    auto durations = r.required<QList<Duration>>(1);
    if (!r.ok()) {
        return std::nullopt;
    }
    return BlurMonitor(std::move(starts), std::move(durations));
}

void DurationAdapter::write(RecordWriter &w, const Duration &d)
{
    w.write(0, qint64(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

std::optional<Duration> DurationAdapter::read(RecordReader &r)
{
    const auto milliseconds = r.required<qint64>(0);
    if (!r.ok()) {
        return std::nullopt;
    }
    return Duration(std::chrono::milliseconds(milliseconds));
}

namespace {

// The deletion time of a recycle-bin entry: whole milliseconds since the epoch, rounded down.
std::optional<DateTime> readDeletionTime(RawRecordReader &r)
{
    const auto milliseconds = r.next<qint64>();
    if (!r.ok()) {
        return std::nullopt;
    }
    const auto time = DateTime::fromMSecsChecked(milliseconds, false);
    if (!time) {
        r.fail(QStringLiteral("Range error: deletion time %1 ms is outside the range of dates")
                   .arg(milliseconds));
    }
    return time;
}

} // namespace

template<class Entry, class Item, Item Entry::*itemOf, int id>
void RecycledEntryAdapter<Entry, Item, itemOf, id>::write(RawRecordWriter &w, const Entry &e)
{
    w.write(e.*itemOf);
    w.write(e.previousKey);
    w.write(e.deletedAt.msecsSinceEpoch());
}

template<class Entry, class Item, Item Entry::*itemOf, int id>
std::optional<Entry> RecycledEntryAdapter<Entry, Item, itemOf, id>::read(RawRecordReader &r)
{
    Entry e;
    e.*itemOf = r.next<Item>();
    e.previousKey = r.next<QString>();
    if (!r.ok()) {
        return std::nullopt;
    }
    const auto deletedAt = readDeletionTime(r);
    if (!deletedAt) {
        return std::nullopt;
    }
    e.deletedAt = *deletedAt;
    return e;
}

template struct RecycledEntryAdapter<RecycledExam, Exam, &RecycledExam::exam, 60>;
template struct RecycledEntryAdapter<RecycledAssignment, Assignment,
                                     &RecycledAssignment::assignment, 61>;

StoreResult registerRecordAdapters(TypeRegistry &registry)
{
    StoreResult result =
        registerAdapters<QuestionAdapter, AnswerAdapter, OptionsAdapter, ExamAdapter,
                         TakenExamAdapter, TimeOfDayAdapter, EssayAdapter, EssayQuestionAdapter,
                         AnsweredEssayServiceAdapter, AnsweredEssayquestionAdapter,
                         BlurMonitorAdapter, SuspicionReportAdapter, FaceSuspicionReportAdapter,
                         MarkedEssayQuestionAdapter, MarkedEssayAdapter>(registry);
    if (result) {
        result = registerAssignmentAdapters(registry);
    }
    if (result) {
        result = registerAdapters<DurationAdapter>(registry);
    }
    if (result) {
        result = registry.registerRawRecord<RecycledExam>(
            RecycledExamAdapter::typeId, QStringLiteral("RecycledExam"),
            &RecycledExamAdapter::write, &RecycledExamAdapter::read);
    }
    if (result) {
        result = registry.registerRawRecord<RecycledAssignment>(
            RecycledAssignmentAdapter::typeId, QStringLiteral("RecycledAssignment"),
            &RecycledAssignmentAdapter::write, &RecycledAssignmentAdapter::read);
    }
    return result;
}
