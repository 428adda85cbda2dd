#pragma once

#include "../review_and_preview/viewer_fixture.h"

#include "class_services/taken_exam.h"

#include "ui/navigator.h"

#include <QPushButton>
#include <QString>

// Documents, answers and dialog steps the marking tests share.

inline EssayQuestion essayQuestion(const QString &text, double score)
{
    EssayQuestion q;
    q.question = doc(text);
    q.score = score;
    q.iscomplete = true;
    return q;
}

inline AnsweredEssayquestion answeredQuestion(const EssayQuestion &q, const QString &answer)
{
    AnsweredEssayquestion a;
    a.essayquestion = q;
    a.answer = answer;
    a.isanswered = !answer.isEmpty();
    return a;
}

// Three answers: one with text (worth 10), one opened and left empty (7.5), one never opened
// (10).
inline QList<AnsweredEssayquestion> threeAnswers()
{
    return {answeredQuestion(essayQuestion(QStringLiteral("Explain photosynthesis."), 10),
                             doc(QStringLiteral("Plants turn light into sugar."))),
            answeredQuestion(essayQuestion(QStringLiteral("Name a gas."), 7.5),
                             QStringLiteral(R"([{"insert":"\n"}])")),
            answeredQuestion(essayQuestion(QStringLiteral("Describe a cell."), 10), QString())};
}

inline MarkedEssay unmarked(const QList<AnsweredEssayquestion> &answers)
{
    MarkedEssay marking;
    for (const AnsweredEssayquestion &answer : answers) {
        marking.markedEssayQuestions.append({answer, std::nullopt, std::nullopt});
    }
    marking.finalScore = 0.0;
    return marking;
}

// Stores the result of a route once it closes, and that it closed.
struct RouteResult
{
    QVariant value;
    bool closed = false;
};

inline QCoro::Task<> awaitRoute(QCoro::Task<QVariant> route, RouteResult *out)
{
    out->value = co_await std::move(route);
    out->closed = true;
}

// The marking a closed page handed back, or none.
inline std::optional<MarkedEssay> handedBack(const RouteResult &result)
{
    if (result.value.metaType() != QMetaType::fromType<MarkedEssay>()) {
        return std::nullopt;
    }
    return result.value.value<MarkedEssay>();
}

// The topmost dialog's content when it has this object name, else null.
inline QWidget *openDialog(Navigator &navigator, const QString &name)
{
    QWidget *top = navigator.currentWidget();
    return navigator.isDialogOpen() && top && top->objectName() == name ? top : nullptr;
}

// Clicks the button of that name in widget.
inline void press(QWidget *widget, const QString &buttonName)
{
    auto *button = widget ? widget->findChild<QPushButton *>(buttonName) : nullptr;
    ASSERT_NE(button, nullptr) << buttonName.toStdString();
    button->click();
}
