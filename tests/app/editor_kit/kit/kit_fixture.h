#pragma once

#include "class_services/exam_records.h"
#include "providers/embed_data.h"
#include "providers/live_formatting.h"
#include "richtext/delta.h"
#include "ui/navigator.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

class CreateEssayQuestionsLarge;
class CustomQuillToolbar;
class MathInputKit;
class QLineEdit;

namespace richtext {
class Controller;
class Editor;
class FocusNode;
} // namespace richtext

// Expected documents, built run by run.
struct Doc
{
    richtext::Delta delta;

    Doc &text(const char *text)
    {
        delta.insert(QString::fromUtf8(text));
        return *this;
    }
    Doc &sup(const char *text)
    {
        delta.insert(QString::fromUtf8(text), {{QStringLiteral("sup"), QStringLiteral("sup")}});
        return *this;
    }
    Doc &sub(const char *text)
    {
        delta.insert(QString::fromUtf8(text), {{QStringLiteral("sub"), QStringLiteral("sub")}});
        return *this;
    }
    Doc &fraction(const char *latex)
    {
        delta.insert(CustomBlockEmbed::fromData(
            kFractionEmbed, {{QStringLiteral("latex"), QString::fromUtf8(latex)}}));
        return *this;
    }
    Doc &root(const char *raw)
    {
        delta.insert(CustomBlockEmbed::fromData(kRootEmbed,
                                                {{QStringLiteral("raw"), QString::fromUtf8(raw)}}));
        return *this;
    }
    richtext::Delta end()
    {
        delta.insert(QStringLiteral("\n"));
        return delta;
    }
};

// A stepped clock with the one-shot timers made from it: nothing runs until the test
// advances the clock.
class SteppedTimers
{
public:
    SteppedTimers();
    ~SteppedTimers();

    OneShotTimerFactory factory();
    // Moves the clock on and runs every timer that falls due, in order.
    void advance(std::chrono::milliseconds step);
    bool anyPending() const;
    // Advances in steps of the formatting delay while a timer is pending; returns the number
    // of runs (bounded, so that a run that keeps re-arming itself fails the test instead of
    // hanging it).
    int settle(int maxRuns = 20);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// One editor field hooked to a kit (registered like every field of a multi-field editor),
// with a line edit to move the focus to. The field has the focus at first.
struct FieldHost
{
    SteppedTimers timers;
    QWidget window;
    richtext::Controller *controller = nullptr;
    richtext::FocusNode *focusNode = nullptr;
    richtext::Editor *editor = nullptr;
    QLineEdit *elsewhere = nullptr;
    MathInputKit *kit = nullptr;

    FieldHost();
    ~FieldHost();
    void type(const QString &text);
};

// The essay question editor on a navigator, with its formatting timer stepped by the test.
// The question field has the focus at first.
struct EssayHost
{
    SteppedTimers timers;
    Navigator navigator;
    CreateEssayQuestionsLarge *screen = nullptr;

    explicit EssayHost(const Exam &exam);
    richtext::Controller &controller() const;
    richtext::Editor *editor() const;
    MathInputKit &kit() const;
    CustomQuillToolbar *toolbar() const;
    void type(const QString &text);
};

// An exam whose essay part holds questions with these stored texts and scores.
Exam essayExam(const QList<std::pair<QString, double>> &questions);
// The stored text of a document of one plain line.
QString storedLine(const QString &text);

richtext::Delta parseDelta(const char *json);
QJsonObject parseObject(const char *json);
// The document as compact JSON, for failure messages.
QString documentJson(const richtext::Controller &controller);
