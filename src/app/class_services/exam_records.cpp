#include "class_services/exam_records.h"

#include "class_services/map_fields.h"
#include "class_services/record_kinds.h"
#include "class_services/shared_record_forms.h"

using namespace MapFields;

QVariantMap Options::toMap() const
{
    return {{QStringLiteral("A"), orNull(a)},
            {QStringLiteral("B"), orNull(b)},
            {QStringLiteral("C"), orNull(c)},
            {QStringLiteral("D"), orNull(d)},
            {QStringLiteral("E"), orNull(e)}};
}

Options Options::fromMap(const QVariantMap &map)
{
    Options options;
    options.a = text(map, QStringLiteral("A"));
    options.b = text(map, QStringLiteral("B"));
    options.c = text(map, QStringLiteral("C"));
    options.d = text(map, QStringLiteral("D"));
    options.e = optionalText(map, QStringLiteral("E"));
    return options;
}

QVariantMap Question::toMap() const
{
    return {{QStringLiteral("instruction"), instruction},
            {QStringLiteral("question"), question},
            {QStringLiteral("type"), type},
            {QStringLiteral("options"), options ? QVariant(options->toMap()) : null()},
            {QStringLiteral("iseanoption"), iseanoption},
            {QStringLiteral("iscomplete"), iscomplete},
            {QStringLiteral("correctanswer"), correctanswer},
            {QStringLiteral("image"), base64OrNull(image)}};
}

Question Question::fromMap(const QVariantMap &map)
{
    Question q;
    q.instruction = optionalText(map, QStringLiteral("instruction")).value_or(QString());
    q.question = optionalText(map, QStringLiteral("question")).value_or(QString());
    q.type = optionalText(map, QStringLiteral("type")).value_or(EntryType::normal);
    if (const auto options = optionalMap(map, QStringLiteral("options"))) {
        q.options = Options::fromMap(*options);
    }
    q.iseanoption = optionalBoolean(map, QStringLiteral("iseanoption")).value_or(false);
    q.iscomplete = optionalBoolean(map, QStringLiteral("iscomplete")).value_or(false);
    q.correctanswer = optionalText(map, QStringLiteral("correctanswer")).value_or(QString());
    q.image = optionalBase64(map, QStringLiteral("image"));
    return q;
}

QVariantMap Answer::toMap() const
{
    QVariantList strikes;
    for (bool struck : boolsforstrikethrough) {
        strikes.append(struck);
    }
    return {{QStringLiteral("question"), question.toMap()},
            {QStringLiteral("useranswer"), useranswer},
            {QStringLiteral("isanswered"), isanswered},
            {QStringLiteral("ismarkedforreview"), ismarkedforreview},
            {QStringLiteral("boolsforstrikethrough"), strikes}};
}

Answer Answer::fromMap(const QVariantMap &map)
{
    Answer a;
    a.question = Question::fromMap(MapFields::map(map, QStringLiteral("question")));
    a.useranswer = text(map, QStringLiteral("useranswer"));
    a.isanswered = boolean(map, QStringLiteral("isanswered"));
    a.ismarkedforreview = boolean(map, QStringLiteral("ismarkedforreview"));
    a.boolsforstrikethrough.clear();
    const QString key = QStringLiteral("boolsforstrikethrough");
    for (const QVariant &flag : list(map, key)) {
        a.boolsforstrikethrough.append(asBool(flag, key));
    }
    return a;
}

QVariantMap EssayQuestion::toMap() const
{
    return SharedForms::questionMap(*this, {{QStringLiteral("score"), score}});
}

EssayQuestion EssayQuestion::fromMap(const QVariantMap &map)
{
    EssayQuestion q;
    q.score = number(map, QStringLiteral("score"));
    SharedForms::readQuestionKeys(map, q);
    return q;
}

QVariantMap Essay::toMap() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("questions"), recordMaps(questions)},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("instructions"), instructions}};
}

Essay Essay::fromMap(const QVariantMap &map)
{
    Essay e;
    e.instructions = text(map, QStringLiteral("instructions"));
    e.name = text(map, QStringLiteral("name"));
    e.questions = records<EssayQuestion>(list(map, QStringLiteral("questions")),
                                         QStringLiteral("questions"), EssayQuestion::fromMap);
    e.duration = integer(map, QStringLiteral("duration"));
    return e;
}

Exam Exam::fromMap(const QVariantMap &row, const LocalClock &now)
{
    Exam exam;
    exam.name = text(row, QStringLiteral("name"));
    exam.duration = integer(row, QStringLiteral("duration"));
    exam.createdAt = RecordTime::localFromIso(row.value(QStringLiteral("created_at")),
                                              QStringLiteral("created_at"));
    exam.startDate = RecordTime::localFromIso(row.value(QStringLiteral("start_date")),
                                              QStringLiteral("start_date"));
    exam.pin = text(row, QStringLiteral("pin"));
    exam.questions = records<Question>(list(row, QStringLiteral("questions")),
                                       QStringLiteral("questions"), Question::fromMap);
    exam.isComplete = true;
    exam.latestTime = RecordTime::localFromIso(row.value(QStringLiteral("latest_time")),
                                               QStringLiteral("latest_time"));
    exam.type = text(row, QStringLiteral("type"));
    exam.shuffle = boolean(row, QStringLiteral("shuffle"));
    exam.hasEssay = boolean(row, QStringLiteral("has_essay"));
    if (const auto essay = optionalMap(row, QStringLiteral("essay"))) {
        exam.essay = Essay::fromMap(*essay);
    }
    exam.accessKey = text(row, QStringLiteral("access_key"));
    exam.id = optionalText(row, QStringLiteral("id"));
    exam.accessPassword = text(row, QStringLiteral("access_password"));
    exam.revoked = boolean(row, QStringLiteral("revoked"));
    // A release time that is missing or unreadable means "now": the result is not held back.
    const auto objResult = optionalText(row, QStringLiteral("obj_result")).value_or(QString());
    const auto parsed = RecordTime::tryParseIso(objResult);
    exam.objResult = RecordTime::toLocal(parsed ? *parsed : now());
    exam.enableFaceMonitor =
        optionalBoolean(row, QStringLiteral("enable_face_monitor")).value_or(false);
    return exam;
}
