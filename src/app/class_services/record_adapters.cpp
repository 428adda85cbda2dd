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

namespace {

// The questions of part (an element of the part's list) when they are count records of T.
template<class T>
std::optional<QList<const T *>> partRecords(const StoreValue &value, qsizetype count)
{
    const StoreList *list = value.list();
    if (!list || qsizetype(list->size()) != count) {
        return std::nullopt;
    }
    QList<const T *> records;
    records.reserve(count);
    for (const StoreValue &element : *list) {
        const T *record = element.recordPtr<T>();
        if (!record) {
            return std::nullopt;
        }
        records.append(record);
    }
    return records;
}

const StoreList *partList(const StoreValue &part)
{
    const StoreList *list = part.list();
    return list && list->size() == 2 ? list : nullptr;
}

} // namespace

bool TakenExamSplit::holdsPart(const StoreValue &part, const TakenExam &attempt)
{
    const StoreList *list = partList(part);
    if (!list) {
        return false;
    }
    const StoreList *questions = (*list)[0].list();
    if (!questions || qsizetype(questions->size()) != attempt.answers.size()) {
        return false;
    }
    for (qsizetype i = 0; i < attempt.answers.size(); ++i) {
        const Question *kept = (*questions)[size_t(i)].recordPtr<Question>();
        if (!kept || !QuestionAdapter::sameStoredFields(*kept, attempt.answers[i].question)) {
            return false;
        }
    }
    if (!attempt.essayAnswers) {
        return (*list)[1].isNull();
    }
    const StoreList *essay = (*list)[1].list();
    const QList<AnsweredEssayquestion> &answers = attempt.essayAnswers->answers;
    if (!essay || qsizetype(essay->size()) != answers.size()) {
        return false;
    }
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const EssayQuestion *kept = (*essay)[size_t(i)].recordPtr<EssayQuestion>();
        if (!kept || !EssayQuestionAdapter::sameStoredFields(*kept, answers[i].essayquestion)) {
            return false;
        }
    }
    return true;
}

StoreValue TakenExamSplit::part(const TakenExam &attempt)
{
    StoreList questions;
    questions.reserve(size_t(attempt.answers.size()));
    for (const Answer &answer : attempt.answers) {
        questions.push_back(StoreValue::fromRecord(answer.question));
    }
    StoreValue essay;
    if (attempt.essayAnswers) {
        StoreList essayQuestions;
        essayQuestions.reserve(size_t(attempt.essayAnswers->answers.size()));
        for (const AnsweredEssayquestion &answer : attempt.essayAnswers->answers) {
            essayQuestions.push_back(StoreValue::fromRecord(answer.essayquestion));
        }
        essay = StoreValue::fromList(std::move(essayQuestions));
    }
    return StoreValue::fromList({StoreValue::fromList(std::move(questions)), std::move(essay)});
}

TakenExam TakenExamSplit::rest(const TakenExam &attempt)
{
    TakenExam rest = attempt;
    for (Answer &answer : rest.answers) {
        answer.question = Question();
    }
    if (rest.essayAnswers) {
        for (AnsweredEssayquestion &answer : rest.essayAnswers->answers) {
            answer.essayquestion = EssayQuestion();
        }
    }
    return rest;
}

std::optional<TakenExam> TakenExamSplit::join(const TakenExam &rest, const StoreValue &part,
                                              QString *error)
{
    const StoreList *list = partList(part);
    const auto questions =
        list ? partRecords<Question>((*list)[0], rest.answers.size()) : std::nullopt;
    if (!questions) {
        *error = QStringLiteral("The kept questions of an attempt do not fit its answers");
        return std::nullopt;
    }
    TakenExam attempt = rest;
    for (qsizetype i = 0; i < attempt.answers.size(); ++i) {
        attempt.answers[i].question = *(*questions)[i];
    }
    if (attempt.essayAnswers) {
        const auto essay =
            partRecords<EssayQuestion>((*list)[1], attempt.essayAnswers->answers.size());
        if (!essay) {
            *error = QStringLiteral("The kept essay questions of an attempt do not fit its "
                                    "answers");
            return std::nullopt;
        }
        for (qsizetype i = 0; i < attempt.essayAnswers->answers.size(); ++i) {
            attempt.essayAnswers->answers[i].essayquestion = *(*essay)[i];
        }
    } else if (!(*list)[1].isNull()) {
        *error = QStringLiteral("The kept essay questions of an attempt do not fit its answers");
        return std::nullopt;
    }
    return attempt;
}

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
    if (result) {
        result = registry.registerSplit<TakenExam>(
            TakenExamSplit::headTypeId, QString::fromLatin1(TakenExamSplit::headName),
            &TakenExamSplit::holdsPart, &TakenExamSplit::part, &TakenExamSplit::rest,
            &TakenExamSplit::join);
    }
    return result;
}
