#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace richtext {
class Controller;
}

// One card of the essay question lists: the number (when given) with a small check-circle in
// `secondary` when the answer counts as answered (lists that tell answered from unanswered keep
// the mark's room on every card, so that the cards line up), an 80 x 80 thumbnail cropped to fill,
// the question cut to a strip 30 high that never takes the focus, a button, and at the right "Total
// Marks: " with the question's marks (10 reads 10.0), or a text of the list's own (a label named
// "essayCardMarks", which the list may change later).
struct EssayCardFields
{
    std::optional<int> number;
    std::optional<bool> answered; // unset: the list does not show answers
    std::optional<QByteArray> image;
    richtext::Controller *question = nullptr;
    QString buttonLabel;
    std::function<void()> onButton;
    // A second button after the first, when labelled.
    QString secondButtonLabel;
    std::function<void()> onSecondButton;
    double score = 0;
    QString marksPrefix = QStringLiteral("Total Marks: ");
    QString trailingText; // empty: marksPrefix and the marks
};

inline constexpr int kEssayCardHeight = 124;

QWidget *makeEssayCard(const EssayCardFields &fields, QWidget *parent);

// A score as the essay pages write it: the shortest decimal with at least one decimal.
QString marksText(double score);
