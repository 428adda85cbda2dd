#include "class_services/record_adapters.h"

#include "local_store/type_registry.h"

namespace {

template<typename Record> std::optional<Record> result(const RecordReader &r, Record record)
{
    if (!r.ok()) {
        return std::nullopt;
    }
    return record;
}

template<typename Adapter, typename Record>
StoreResult add(TypeRegistry &registry, const char *name)
{
    return registry.registerRecord<Record>(Adapter::typeId, QString::fromLatin1(name),
                                           &Adapter::write, &Adapter::read);
}

template<typename Adapter, typename Record>
StoreResult addRaw(TypeRegistry &registry, const char *name)
{
    return registry.registerRawRecord<Record>(Adapter::typeId, QString::fromLatin1(name),
                                              &Adapter::write, &Adapter::read);
}

} // namespace

void QuestionAdapter::write(RecordWriter &w, const Question &q)
{
    w.write(0, q.instruction);
    w.write(1, q.question);
    w.write(2, q.type);
    w.write(3, q.options);
    w.write(4, q.iseanoption);
    w.write(5, q.iscomplete);
    w.write(6, q.correctanswer);
    w.write(7, q.image);
}

std::optional<Question> QuestionAdapter::read(RecordReader &r)
{
    Question q;
    q.instruction = r.required<QString>(0);
    q.question = r.required<QString>(1);
    q.type = r.required<QString>(2);
    q.options = r.optional<Options>(3);
    q.iseanoption = r.required<bool>(4);
    q.iscomplete = r.required<bool>(5);
    q.correctanswer = r.required<QString>(6);
    q.image = r.optional<QByteArray>(7);
    return result(r, std::move(q));
}

void AnswerAdapter::write(RecordWriter &w, const Answer &a)
{
    w.write(0, a.question);
    w.write(1, a.useranswer);
    w.write(2, a.isanswered);
    w.write(3, a.ismarkedforreview);
    w.write(4, a.boolsforstrikethrough);
}

std::optional<Answer> AnswerAdapter::read(RecordReader &r)
{
    Answer a;
    a.question = r.required<Question>(0);
    a.useranswer = r.required<QString>(1);
    a.isanswered = r.required<bool>(2);
    a.ismarkedforreview = r.required<bool>(3);
    a.boolsforstrikethrough = r.required<QList<bool>>(4);
    return result(r, std::move(a));
}

void OptionsAdapter::write(RecordWriter &w, const Options &o)
{
    w.write(0, o.a);
    w.write(1, o.b);
    w.write(2, o.c);
    w.write(3, o.d);
    w.write(4, o.e);
}

std::optional<Options> OptionsAdapter::read(RecordReader &r)
{
    Options o;
    o.a = r.optional<QString>(0);
    o.b = r.optional<QString>(1);
    o.c = r.optional<QString>(2);
    o.d = r.optional<QString>(3);
    o.e = r.optional<QString>(4);
    return result(r, std::move(o));
}

void ExamAdapter::write(RecordWriter &w, const Exam &e)
{
    w.write(0, e.name);
    w.write(1, e.duration);
    w.write(2, e.createdAt);
    w.write(3, e.startDate);
    w.write(4, e.pin);
    w.write(5, e.questions);
    w.write(6, e.isComplete);
    w.write(7, e.latestTime);
    w.write(8, e.type);
    w.write(9, e.shuffle);
    w.write(10, e.hasEssay);
    w.write(11, e.essay);
    w.write(12, e.accessKey);
    w.write(13, e.accessPassword);
    w.write(14, e.revoked);
    w.write(15, e.id);
    w.write(16, e.objResult);
    w.write(17, e.enableFaceMonitor);
}

std::optional<Exam> ExamAdapter::read(RecordReader &r)
{
    Exam e;
    e.name = r.required<QString>(0);
    e.duration = r.required<qint64>(1);
    e.createdAt = r.required<DateTime>(2);
    e.startDate = r.required<DateTime>(3);
    e.pin = r.required<QString>(4);
    e.questions = r.required<QList<Question>>(5);
    e.isComplete = r.required<bool>(6);
    e.latestTime = r.required<DateTime>(7);
    e.type = r.required<QString>(8);
    e.shuffle = r.required<bool>(9);
    e.hasEssay = r.required<bool>(10);
    e.essay = r.optional<Essay>(11);
    e.accessKey = r.required<QString>(12);
    e.accessPassword = r.required<QString>(13);
    e.revoked = r.required<bool>(14);
    e.id = r.optional<QString>(15);
    e.objResult = r.required<DateTime>(16);
    e.enableFaceMonitor = r.required<bool>(17);
    return result(r, std::move(e));
}

void TakenExamAdapter::write(RecordWriter &w, const TakenExam &t)
{
    w.write(0, t.examName);
    w.write(1, t.answers);
    w.write(2, t.score);
    w.write(3, t.daytaken);
    w.write(4, t.essayAnswers);
    w.write(5, t.studentId);
    w.write(6, t.examId);
    w.write(7, t.studentName);
    w.write(8, t.objResult);
    w.write(9, t.objSuspicion);
    w.write(10, t.essaySuspicion);
    w.write(11, t.faceMonitorUsed);
    w.write(12, t.objFaceSuspicion);
    w.write(13, t.essayFaceSuspicion);
    w.write(14, t.submittedAt);
    w.write(15, t.lastError);
}

std::optional<TakenExam> TakenExamAdapter::read(RecordReader &r)
{
    TakenExam t;
    t.examName = r.required<QString>(0);
    t.answers = r.required<QList<Answer>>(1);
    t.score = r.required<qint64>(2);
    t.daytaken = r.required<DateTime>(3);
    t.essayAnswers = r.optional<AnsweredEssayService>(4);
    t.studentId = r.required<QString>(5);
    t.examId = r.optional<QString>(6);
    t.studentName = r.required<QString>(7);
    t.objResult = r.required<DateTime>(8);
    t.objSuspicion = r.optional<SuspicionReport>(9);
    t.essaySuspicion = r.optional<SuspicionReport>(10);
    t.faceMonitorUsed = r.required<bool>(11);
    t.objFaceSuspicion = r.optional<FaceSuspicionReport>(12);
    t.essayFaceSuspicion = r.optional<FaceSuspicionReport>(13);
    t.submittedAt = r.optional<DateTime>(14);
    t.lastError = r.required<QString>(15);
    return result(r, std::move(t));
}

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

void EssayAdapter::write(RecordWriter &w, const Essay &e)
{
    w.write(0, e.name);
    w.write(1, e.questions);
    w.write(2, e.duration);
    w.write(3, e.instructions);
}

std::optional<Essay> EssayAdapter::read(RecordReader &r)
{
    Essay e;
    e.name = r.required<QString>(0);
    e.questions = r.required<QList<EssayQuestion>>(1);
    e.duration = r.required<qint64>(2);
    e.instructions = r.required<QString>(3);
    return result(r, std::move(e));
}

void EssayQuestionAdapter::write(RecordWriter &w, const EssayQuestion &q)
{
    w.write(0, q.instruction);
    w.write(1, q.question);
    w.write(2, q.image);
    w.write(3, q.iscomplete);
    w.write(4, q.score);
}

std::optional<EssayQuestion> EssayQuestionAdapter::read(RecordReader &r)
{
    EssayQuestion q;
    q.instruction = r.optional<QString>(0);
    q.question = r.required<QString>(1);
    q.image = r.optional<QByteArray>(2);
    q.iscomplete = r.required<bool>(3);
    q.score = r.required<double>(4);
    return result(r, std::move(q));
}

void AnsweredEssayServiceAdapter::write(RecordWriter &w, const AnsweredEssayService &s)
{
    w.write(0, s.name);
    w.write(1, s.answers);
    w.write(2, s.daytaken);
    w.write(3, s.score);
    w.write(4, s.duration);
    w.write(5, s.instruction);
}

std::optional<AnsweredEssayService> AnsweredEssayServiceAdapter::read(RecordReader &r)
{
    AnsweredEssayService s;
    s.name = r.required<QString>(0);
    s.answers = r.required<QList<AnsweredEssayquestion>>(1);
    s.daytaken = r.required<DateTime>(2);
    s.score = r.optional<qint64>(3);
    s.duration = r.required<qint64>(4);
    s.instruction = r.optional<QString>(5);
    return result(r, std::move(s));
}

void AnsweredEssayquestionAdapter::write(RecordWriter &w, const AnsweredEssayquestion &a)
{
    w.write(0, a.essayquestion);
    w.write(1, a.answer);
    w.write(2, a.isanswered);
}

std::optional<AnsweredEssayquestion> AnsweredEssayquestionAdapter::read(RecordReader &r)
{
    AnsweredEssayquestion a;
    a.essayquestion = r.required<EssayQuestion>(0);
    a.answer = r.required<QString>(1);
    a.isanswered = r.required<bool>(2);
    return result(r, std::move(a));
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

void SuspicionReportAdapter::write(RecordWriter &w, const SuspicionReport &s)
{
    w.write(0, s.blurCount);
    w.write(1, s.blurTimes);
    w.write(2, s.blurDurations);
    w.write(3, s.suspicionScore);
    w.write(4, s.suspicionLevel);
    w.write(5, s.suspicionReasons);
    w.write(6, s.exitReason);
}

std::optional<SuspicionReport> SuspicionReportAdapter::read(RecordReader &r)
{
    SuspicionReport s;
    s.blurCount = r.required<qint64>(0);
    s.blurTimes = r.required<QList<DateTime>>(1);
    s.blurDurations = r.required<QList<Duration>>(2);
    s.suspicionScore = r.required<double>(3);
    s.suspicionLevel = r.required<QString>(4);
    s.suspicionReasons = r.required<QStringList>(5);
    s.exitReason = r.required<QString>(6);
    return result(r, std::move(s));
}

void FaceSuspicionReportAdapter::write(RecordWriter &w, const FaceSuspicionReport &f)
{
    w.write(0, f.noFaceCount);
    w.write(1, f.timestamps);
    w.write(2, f.score);
    w.write(3, f.level);
    w.write(4, f.reasons);
}

std::optional<FaceSuspicionReport> FaceSuspicionReportAdapter::read(RecordReader &r)
{
    FaceSuspicionReport f;
    f.noFaceCount = r.required<qint64>(0);
    f.timestamps = r.required<QList<DateTime>>(1);
    f.score = r.required<double>(2);
    f.level = r.required<QString>(3);
    f.reasons = r.required<QStringList>(4);
    return result(r, std::move(f));
}

void MarkedEssayQuestionAdapter::write(RecordWriter &w, const MarkedEssayQuestion &m)
{
    w.write(0, m.answered);
    w.write(1, m.generalComment);
    w.write(2, m.finalScore);
}

std::optional<MarkedEssayQuestion> MarkedEssayQuestionAdapter::read(RecordReader &r)
{
    MarkedEssayQuestion m;
    m.answered = r.required<AnsweredEssayquestion>(0);
    m.generalComment = r.optional<QString>(1);
    m.finalScore = r.optional<double>(2);
    return result(r, std::move(m));
}

void MarkedEssayAdapter::write(RecordWriter &w, const MarkedEssay &m)
{
    w.write(0, m.markedEssayQuestions);
    w.write(1, m.finalScore);
}

std::optional<MarkedEssay> MarkedEssayAdapter::read(RecordReader &r)
{
    MarkedEssay m;
    m.markedEssayQuestions = r.required<QList<MarkedEssayQuestion>>(0);
    m.finalScore = r.optional<double>(1);
    return result(r, std::move(m));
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
    const std::function<StoreResult()> steps[] = {
        [&] { return add<QuestionAdapter, Question>(registry, "Question"); },
        [&] { return add<AnswerAdapter, Answer>(registry, "Answer"); },
        [&] { return add<OptionsAdapter, Options>(registry, "Options"); },
        [&] { return add<ExamAdapter, Exam>(registry, "Exam"); },
        [&] { return add<TakenExamAdapter, TakenExam>(registry, "TakenExam"); },
        [&] { return add<TimeOfDayAdapter, TimeOfDay>(registry, "TimeOfDay"); },
        [&] { return add<EssayAdapter, Essay>(registry, "Essay"); },
        [&] { return add<EssayQuestionAdapter, EssayQuestion>(registry, "EssayQuestion"); },
        [&] {
            return add<AnsweredEssayServiceAdapter, AnsweredEssayService>(registry,
                                                                          "AnsweredEssayService");
        },
        [&] {
            return add<AnsweredEssayquestionAdapter, AnsweredEssayquestion>(
                registry, "AnsweredEssayquestion");
        },
        [&] { return add<BlurMonitorAdapter, BlurMonitor>(registry, "BlurMonitor"); },
        [&] { return add<SuspicionReportAdapter, SuspicionReport>(registry, "SuspicionReport"); },
        [&] {
            return add<FaceSuspicionReportAdapter, FaceSuspicionReport>(registry,
                                                                        "FaceSuspicionReport");
        },
        [&] {
            return add<MarkedEssayQuestionAdapter, MarkedEssayQuestion>(registry,
                                                                        "MarkedEssayQuestion");
        },
        [&] { return add<MarkedEssayAdapter, MarkedEssay>(registry, "MarkedEssay"); },
        [&] { return registerAssignmentAdapters(registry); },
        [&] { return add<DurationAdapter, Duration>(registry, "Duration"); },
        [&] { return addRaw<RecycledExamAdapter, RecycledExam>(registry, "RecycledExam"); },
        [&] {
            return addRaw<RecycledAssignmentAdapter, RecycledAssignment>(registry,
                                                                         "RecycledAssignment");
        },
    };
    for (const auto &step : steps) {
        if (StoreResult result = step(); !result) {
            return result;
        }
    }
    return StoreResult::success();
}
