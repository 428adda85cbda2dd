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
    return registerInOrder(
        [&] { return registerAdapter<QuestionAdapter, Question>(registry, "Question"); },
        [&] { return registerAdapter<AnswerAdapter, Answer>(registry, "Answer"); },
        [&] { return registerAdapter<OptionsAdapter, Options>(registry, "Options"); },
        [&] { return registerAdapter<ExamAdapter, Exam>(registry, "Exam"); },
        [&] { return registerAdapter<TakenExamAdapter, TakenExam>(registry, "TakenExam"); },
        [&] { return registerAdapter<TimeOfDayAdapter, TimeOfDay>(registry, "TimeOfDay"); },
        [&] { return registerAdapter<EssayAdapter, Essay>(registry, "Essay"); },
        [&] {
            return registerAdapter<EssayQuestionAdapter, EssayQuestion>(registry, "EssayQuestion");
        },
        [&] {
            return registerAdapter<AnsweredEssayServiceAdapter, AnsweredEssayService>(
                registry, "AnsweredEssayService");
        },
        [&] {
            return registerAdapter<AnsweredEssayquestionAdapter, AnsweredEssayquestion>(
                registry, "AnsweredEssayquestion");
        },
        [&] { return registerAdapter<BlurMonitorAdapter, BlurMonitor>(registry, "BlurMonitor"); },
        [&] {
            return registerAdapter<SuspicionReportAdapter, SuspicionReport>(registry,
                                                                            "SuspicionReport");
        },
        [&] {
            return registerAdapter<FaceSuspicionReportAdapter, FaceSuspicionReport>(
                registry, "FaceSuspicionReport");
        },
        [&] {
            return registerAdapter<MarkedEssayQuestionAdapter, MarkedEssayQuestion>(
                registry, "MarkedEssayQuestion");
        },
        [&] { return registerAdapter<MarkedEssayAdapter, MarkedEssay>(registry, "MarkedEssay"); },
        [&] { return registerAssignmentAdapters(registry); },
        [&] { return registerAdapter<DurationAdapter, Duration>(registry, "Duration"); },
        [&] {
            return registry.registerRawRecord<RecycledExam>(
                RecycledExamAdapter::typeId, QStringLiteral("RecycledExam"),
                &RecycledExamAdapter::write, &RecycledExamAdapter::read);
        },
        [&] {
            return registry.registerRawRecord<RecycledAssignment>(
                RecycledAssignmentAdapter::typeId, QStringLiteral("RecycledAssignment"),
                &RecycledAssignmentAdapter::write, &RecycledAssignmentAdapter::read);
        });
}
