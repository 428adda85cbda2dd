#pragma once

#include "../db_services/store_fixture.h"

#include "assignments/assignment_services/assignment_records.h"
#include "controls/objective_walk_view.h"
#include "controls/snack_bar_helper.h"
#include "controls/square_and_circle_buttons.h"

#include "ui/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImage>
#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

// A fresh store folder with a signed-in user's stores (UserStoresTest), a window of 1200 x 800
// with a navigator, the snack bars it would show, and a snack-bar clock that only the test
// moves.
class WalkersTest : public UserStoresTest
{
protected:
    void SetUp() override
    {
        UserStoresTest::SetUp();
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(1200, 800);
        m_navigator->setRoot(new QWidget);
        m_navigator->show();
        SnackBarHelper::setClock([this] { return m_snackNow; });
        SnackBarHelper::setPresenter(
            [this](QWidget *, const SnackBarRequest &request) { m_snackBars << request.message; });
    }

    void TearDown() override
    {
        SnackBarHelper::setClock({});
        SnackBarHelper::setPresenter({});
        m_navigator.reset();
        UserStoresTest::TearDown();
    }

    template<typename Page> Page *push(Page *page)
    {
        m_navigator->push(page);
        settle();
        return page;
    }

    static void settle()
    {
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    // Runs the event loop until done() holds (at most 10 s, a limit no passing run comes near).
    static bool waitUntil(const std::function<bool()> &done)
    {
        QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QTest::qWait(5);
        }
        return true;
    }

    // Moves the snack-bar clock past its cooldown, so that a repeated text shows again.
    void passCooldown() { m_snackNow += std::chrono::seconds(3); }

    Navigator &navigator() { return *m_navigator; }
    QWidget *top() const { return m_navigator->currentWidget(); }
    void closeAll()
    {
        m_navigator->popUntil(QStringLiteral("/"));
        settle();
    }

    static void pressKey(QWidget *target, int key, bool autoRepeat = false,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
    }

    // The grid of view, opened: what each cell shows. Leaves the grid open.
    struct Cell
    {
        QString label;
        GridCell::Shape shape = GridCell::Shape::Empty;
        QColor fill;    // square cells
        QColor caption; // square cells: the label's colour
        bool current = false;
        bool answered = false;
    };
    QList<Cell> openGrid(ObjectiveWalkView *view)
    {
        view->showQuestions();
        settle();
        QList<Cell> cells;
        const auto widgets = top()->findChildren<QWidget *>(QStringLiteral("gridCell"));
        for (QWidget *widget : widgets) {
            Cell cell;
            if (auto *square = qobject_cast<CustomSquareButton *>(widget)) {
                cell.shape = GridCell::Shape::Square;
                cell.label = square->text();
                cell.fill = square->fillColor();
                cell.caption = square->look().caption;
                cell.current = square->look().pinBadge;
                cell.answered = square->look().checkBadge;
            } else if (auto *circle = qobject_cast<CircleButton *>(widget)) {
                cell.shape = GridCell::Shape::Circle;
                cell.label = circle->text();
            }
            cells << cell;
        }
        return cells;
    }
    QStringList gridLabels(ObjectiveWalkView *view)
    {
        QStringList labels;
        for (const Cell &cell : openGrid(view)) {
            labels << cell.label;
        }
        m_navigator->pop();
        settle();
        return labels;
    }

    std::unique_ptr<Navigator> m_navigator;
    std::chrono::milliseconds m_snackNow{5'000'000};
    QStringList m_snackBars;
};

// A stored document of one line.
inline QString doc(const QString &line)
{
    return QStringLiteral(R"([{"insert":"%1\n"}])").arg(line);
}

// The plain text of a controller's document without its final line break.
#define DOC_TEXT(controller) ((controller)->plainText().chopped(1))

// A question "text" with options "text A" to "text D".
inline ObjAssignmentQuestion objQuestion(const QString &text,
                                         const QString &correct = QStringLiteral("C"),
                                         const QString &type = QStringLiteral("normal"))
{
    ObjAssignmentQuestion q;
    q.type = type;
    q.question = doc(text);
    q.instruction = text + QStringLiteral(" instruction");
    q.options =
        Options{doc(text + QStringLiteral(" A")), doc(text + QStringLiteral(" B")),
                doc(text + QStringLiteral(" C")), doc(text + QStringLiteral(" D")), std::nullopt};
    q.correctAnswer = correct;
    return q;
}

inline ObjAssignmentQuestion objSection(const QString &text)
{
    return objQuestion(text, QStringLiteral("F"), QStringLiteral("section"));
}

inline ObjAnsweredAssignmentQuestion answerTo(const ObjAssignmentQuestion &question,
                                              const QString &chosen = {}, bool answered = false)
{
    ObjAnsweredAssignmentQuestion a;
    a.assignmentQuestion = question;
    a.userAnswer = chosen;
    a.isanswered = answered;
    return a;
}

// A downloaded objective assignment as retrieval prepares it: every entry unanswered.
inline AnsweredAssignment downloaded(const QString &id, const QList<ObjAssignmentQuestion> &list)
{
    AnsweredAssignment assignment;
    assignment.assignmentId = id;
    assignment.name = QStringLiteral("algebra drill");
    assignment.instruction = QStringLiteral("Answer every question.");
    assignment.type = QStringLiteral("objective");
    assignment.studentName = QStringLiteral("Ada Obi");
    assignment.dueDate = *DateTime::fromLocal(2025, 3, 9, 17, 0);
    QList<ObjAnsweredAssignmentQuestion> answers;
    for (const ObjAssignmentQuestion &q : list) {
        answers << answerTo(q);
    }
    assignment.objectiveAnswers = answers;
    return assignment;
}

// A PNG picture of the given size.
inline QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
