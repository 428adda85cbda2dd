#pragma once

// What the class room and each student process agree on: the exam of the class, the seeded
// answers of every student, and the commands between them (one JSON object per line).

#include "class_services/exam_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>

namespace ClassPlan {

inline constexpr int objectiveEntries = 24; // every sixth entry is a section header
inline constexpr int essayQuestions = 2;

inline bool isSection(int entry)
{
    return entry % 6 == 5;
}

inline QString richText(const QString &text)
{
    const QString line = text + u'\n';
    QJsonArray ops{QJsonObject{{QStringLiteral("insert"), line}}};
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// The class's exam: objective entries with their key (seeded), option E on every third entry,
// and an essay part. Times and codes are set by the caller.
inline Exam exam(quint64 seed)
{
    std::mt19937_64 random(seed);
    Exam e;
    e.name = QStringLiteral("Class test");
    e.duration = 40;
    e.pin = QStringLiteral("class-pin");
    e.isComplete = true;
    e.shuffle = false;
    for (int i = 0; i < objectiveEntries; ++i) {
        Question q;
        if (isSection(i)) {
            q.type = QStringLiteral("section");
            q.question = richText(QStringLiteral("Section %1").arg(i / 6 + 1));
        } else {
            q.question = richText(QStringLiteral("Question %1: which one?").arg(i + 1));
            q.options = Options{
                richText(QStringLiteral("first")), richText(QStringLiteral("second")),
                richText(QStringLiteral("third")), richText(QStringLiteral("fourth")),
                i % 3 == 0 ? std::optional(richText(QStringLiteral("fifth"))) : std::nullopt};
            q.iseanoption = i % 3 == 0;
            q.iscomplete = true;
            const int letters = q.iseanoption ? 5 : 4;
            q.correctanswer = QString(QChar(u'A' + int(random() % quint64(letters))));
        }
        e.questions.append(q);
    }
    e.hasEssay = true;
    Essay essay;
    essay.name = QStringLiteral("Part B");
    essay.duration = 30;
    essay.instructions = QStringLiteral("Answer both questions.");
    for (int i = 0; i < essayQuestions; ++i) {
        EssayQuestion q;
        q.question = richText(QStringLiteral("Essay question %1").arg(i + 1));
        q.iscomplete = true;
        q.score = 10;
        essay.questions.append(q);
    }
    e.essay = essay;
    return e;
}

// The letter student gives to each objective entry ("F": left unanswered; a section gets
// nothing, so "F").
inline QStringList letters(const Exam &exam, quint64 seed, int student)
{
    std::mt19937_64 random(seed * 1000003u + quint64(student));
    QStringList out;
    for (const Question &q : exam.questions) {
        if (q.type != QLatin1String("normal")) {
            out.append(QStringLiteral("F"));
            continue;
        }
        const quint64 draw = random() % 20;
        if (draw == 0) {
            out.append(QStringLiteral("F")); // one in twenty left out
            continue;
        }
        const int letters = q.iseanoption ? 5 : 4;
        out.append(QString(QChar(u'A' + int(random() % quint64(letters)))));
    }
    return out;
}

// The score the key gives these letters.
inline qint64 keyScore(const Exam &exam, const QStringList &letters)
{
    qint64 score = 0;
    for (qsizetype i = 0; i < exam.questions.size(); ++i) {
        const Question &q = exam.questions.at(i);
        if (q.type == QLatin1String("normal") && letters.value(i) != QLatin1String("F") &&
            letters.value(i) == q.correctanswer) {
            ++score;
        }
    }
    return score;
}

// Student's answer to essay question i, as the answer editor stores it.
inline QString essayAnswer(quint64 seed, int student, int question)
{
    static const QStringList words{QStringLiteral("energy"),  QStringLiteral("river"),
                                   QStringLiteral("because"), QStringLiteral("measured"),
                                   QStringLiteral("the"),     QStringLiteral("result"),
                                   QStringLiteral("shows"),   QStringLiteral("ünïcödé")};
    std::mt19937_64 random(seed * 7919u + quint64(student) * 31u + quint64(question));
    QStringList text;
    const int count = 20 + int(random() % 60);
    for (int i = 0; i < count; ++i) {
        text.append(words.at(qsizetype(random() % quint64(words.size()))));
    }
    return richText(QStringLiteral("Student %1: ").arg(student) + text.join(u' '));
}

inline QByteArray line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The length of the first HTTP answer in received (its head and the body its Content-Length
// gives), or nothing while it has not all arrived; the floors' replays read answers with it.
inline std::optional<qsizetype> wholeAnswerLength(const QByteArray &received)
{
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return std::nullopt;
    }
    qint64 length = 0;
    for (const QByteArray &headerLine : received.left(headEnd).split('\n')) {
        if (headerLine.toLower().startsWith("content-length:")) {
            length = headerLine.mid(15).trimmed().toLongLong();
        }
    }
    if (received.size() < headEnd + 4 + length) {
        return std::nullopt;
    }
    return headEnd + 4 + qsizetype(length);
}

} // namespace ClassPlan
