#include "class_services/taken_exam.h"

#include "class_services/map_fields.h"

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
    return {{QStringLiteral("answered"), answered.toMap()},
            {QStringLiteral("generalComment"), orNull(generalComment)},
            {QStringLiteral("finalScore"), orNull(finalScore)}};
}

MarkedEssayQuestion MarkedEssayQuestion::fromMap(const QVariantMap &map)
{
    MarkedEssayQuestion q;
    q.answered = AnsweredEssayquestion::fromMap(MapFields::map(map, QStringLiteral("answered")));
    q.generalComment = optionalText(map, QStringLiteral("generalComment"));
    q.finalScore = optionalNumber(map, QStringLiteral("finalScore"));
    return q;
}

QVariantMap MarkedEssay::toMap() const
{
    return {{QStringLiteral("markedEssayQuestions"), recordMaps(markedEssayQuestions)},
            {QStringLiteral("finalScore"), orNull(finalScore)}};
}

MarkedEssay MarkedEssay::fromMap(const QVariantMap &map)
{
    MarkedEssay m;
    m.markedEssayQuestions = records<MarkedEssayQuestion>(
        list(map, QStringLiteral("markedEssayQuestions")), QStringLiteral("markedEssayQuestions"),
        MarkedEssayQuestion::fromMap);
    m.finalScore = optionalNumber(map, QStringLiteral("finalScore"));
    return m;
}
