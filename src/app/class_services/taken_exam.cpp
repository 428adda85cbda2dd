#include "class_services/taken_exam.h"

#include "class_services/map_fields.h"
#include "class_services/shared_record_forms.h"

using namespace MapFields;

QVariantMap AnsweredEssayquestion::toMap() const
{
    return {{QStringLiteral("essayquestion"), essayquestion.toMap()},
            {QStringLiteral("answer"), answer},
            {QStringLiteral("isanswered"), isanswered}};
}

AnsweredEssayquestion AnsweredEssayquestion::fromMap(const QVariantMap &map)
{
    AnsweredEssayquestion a;
    a.essayquestion = EssayQuestion::fromMap(MapFields::map(map, QStringLiteral("essayquestion")));
    a.answer = text(map, QStringLiteral("answer"));
    a.isanswered = boolean(map, QStringLiteral("isanswered"));
    return a;
}

QVariantMap AnsweredEssayService::toMap() const
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("answers"), recordMaps(answers)},
            {QStringLiteral("daytaken"), RecordTime::isoText(daytaken)},
            {QStringLiteral("score"), orNull(score)},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("instruction"), orNull(instruction)}};
}

AnsweredEssayService AnsweredEssayService::fromMap(const QVariantMap &map)
{
    AnsweredEssayService s;
    s.name = text(map, QStringLiteral("name"));
    s.instruction = optionalText(map, QStringLiteral("instruction"));
    s.answers =
        records<AnsweredEssayquestion>(list(map, QStringLiteral("answers")),
                                       QStringLiteral("answers"), AnsweredEssayquestion::fromMap);
    s.daytaken =
        RecordTime::fromIso(map.value(QStringLiteral("daytaken")), QStringLiteral("daytaken"));
    s.score = optionalInteger(map, QStringLiteral("score"));
    s.duration = integer(map, QStringLiteral("duration"));
    return s;
}

QVariantMap MarkedEssayQuestion::toMap() const
{
    return SharedForms::markedQuestionMap(*this);
}

MarkedEssayQuestion MarkedEssayQuestion::fromMap(const QVariantMap &map)
{
    return SharedForms::markedQuestionFromMap<MarkedEssayQuestion>(map);
}

QVariantMap MarkedEssay::toMap() const
{
    return SharedForms::markingMap<MarkedEssay, &MarkedEssay::markedEssayQuestions>(
        *this, QStringLiteral("markedEssayQuestions"));
}

MarkedEssay MarkedEssay::fromMap(const QVariantMap &map)
{
    return SharedForms::markingFromMap<MarkedEssay, &MarkedEssay::markedEssayQuestions>(
        map, QStringLiteral("markedEssayQuestions"));
}
