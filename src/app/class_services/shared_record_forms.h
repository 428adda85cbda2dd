#pragma once

#include "class_services/map_fields.h"

#include <QString>
#include <QVariantMap>

#include <optional>
#include <type_traits>

// Map-form pieces that the exam and the assignment records share word for word.
namespace SharedForms {

// The map of an essay or assignment question: the four keys they all hold, "instruction" (text
// or null), "question", "image" (base64 text or null) and "iscomplete", added to the keys of
// its own kind.
template<class Question> QVariantMap questionMap(const Question &q, QVariantMap ownKeys)
{
    using namespace MapFields;
    ownKeys.insert(QStringLiteral("instruction"), orNull(q.instruction));
    ownKeys.insert(QStringLiteral("question"), q.question);
    ownKeys.insert(QStringLiteral("image"), base64OrNull(q.image));
    ownKeys.insert(QStringLiteral("iscomplete"), q.iscomplete);
    return ownKeys;
}

// Reads the four shared keys into q, in that order.
template<class Question> void readQuestionKeys(const QVariantMap &map, Question &q)
{
    using namespace MapFields;
    q.instruction = optionalText(map, QStringLiteral("instruction"));
    q.question = text(map, QStringLiteral("question"));
    q.image = optionalBase64(map, QStringLiteral("image"));
    q.iscomplete = boolean(map, QStringLiteral("iscomplete"));
}

// A marked answer: "answered" (the answer's map), "generalComment" and "finalScore" (null when
// absent).
template<class Marked> QVariantMap markedQuestionMap(const Marked &m)
{
    using namespace MapFields;
    return {{QStringLiteral("answered"), m.answered.toMap()},
            {QStringLiteral("generalComment"), orNull(m.generalComment)},
            {QStringLiteral("finalScore"), orNull(m.finalScore)}};
}

template<class Marked> Marked markedQuestionFromMap(const QVariantMap &map)
{
    using namespace MapFields;
    Marked q;
    q.answered = decltype(q.answered)::fromMap(MapFields::map(map, QStringLiteral("answered")));
    q.generalComment = optionalText(map, QStringLiteral("generalComment"));
    q.finalScore = optionalNumber(map, QStringLiteral("finalScore"));
    return q;
}

// A whole marking: its marked answers under listKey and "finalScore" (null when absent).
template<class Marking, auto questionsOf>
QVariantMap markingMap(const Marking &m, const QString &listKey)
{
    using namespace MapFields;
    return {{listKey, recordMaps(m.*questionsOf)},
            {QStringLiteral("finalScore"), orNull(m.finalScore)}};
}

template<class Marking, auto questionsOf>
Marking markingFromMap(const QVariantMap &map, const QString &listKey)
{
    using namespace MapFields;
    Marking m;
    using Question = typename std::remove_cvref_t<decltype(m.*questionsOf)>::value_type;
    m.*questionsOf = records<Question>(list(map, listKey), listKey, Question::fromMap);
    m.finalScore = optionalNumber(map, QStringLiteral("finalScore"));
    return m;
}

} // namespace SharedForms
