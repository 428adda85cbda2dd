#include "kit_fixture.h"

#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/create_essay_questions_large.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"
#include "ui_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

struct SteppedTimers::State
{
    std::chrono::milliseconds now{0};
    std::vector<class FakeTimer *> timers;
};

class FakeTimer final : public OneShotTimer
{
public:
    explicit FakeTimer(std::shared_ptr<SteppedTimers::State> state)
        : m_state(std::move(state))
    {
        m_state->timers.push_back(this);
    }
    ~FakeTimer() override { std::erase(m_state->timers, this); }

    void start(std::chrono::milliseconds delay, std::function<void()> run) override
    {
        m_due = m_state->now + delay;
        m_run = std::move(run);
    }
    void cancel() override { m_run = nullptr; }
    bool isPending() const override { return bool(m_run); }

    std::chrono::milliseconds due() const { return m_due; }
    void fire()
    {
        const std::function<void()> run = std::exchange(m_run, nullptr);
        run();
    }

private:
    std::shared_ptr<SteppedTimers::State> m_state;
    std::chrono::milliseconds m_due{0};
    std::function<void()> m_run;
};

SteppedTimers::SteppedTimers()
    : m_state(std::make_shared<State>())
{}

SteppedTimers::~SteppedTimers() = default;

OneShotTimerFactory SteppedTimers::factory()
{
    return [state = m_state] {
        return std::make_unique<FakeTimer>(state);
    };
}

void SteppedTimers::advance(std::chrono::milliseconds step)
{
    const std::chrono::milliseconds target = m_state->now + step;
    for (;;) {
        FakeTimer *next = nullptr;
        for (FakeTimer *timer : m_state->timers) {
            if (timer->isPending() && timer->due() <= target &&
                (!next || timer->due() < next->due())) {
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        m_state->now = next->due();
        next->fire();
    }
    m_state->now = target;
}

bool SteppedTimers::anyPending() const
{
    return std::any_of(m_state->timers.begin(), m_state->timers.end(),
                       [](const FakeTimer *timer) { return timer->isPending(); });
}

int SteppedTimers::settle(int maxRuns)
{
    int runs = 0;
    while (anyPending() && runs < maxRuns) {
        advance(kFormatDelay);
        ++runs;
    }
    return runs;
}

richtext::Delta parseDelta(const char *json)
{
    const std::optional<richtext::Delta> delta = richtext::Delta::fromJson(QString::fromUtf8(json));
    return delta.value_or(richtext::Delta());
}

QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QString documentJson(const richtext::Controller &controller)
{
    return controller.toJson();
}

FieldHost::FieldHost()
{
    controller = new richtext::Controller(&window);
    focusNode = new richtext::FocusNode(&window);
    auto *layout = new QVBoxLayout(&window);
    editor = new richtext::Editor(&window);
    editor->setController(controller);
    elsewhere = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(elsewhere);
    focusNode->attach(editor);
    kit = new MathInputKit(&window, timers.factory());
    kit->registerQuillController(controller, focusNode);
    window.resize(600, 300);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
}

FieldHost::~FieldHost() = default;

void FieldHost::type(const QString &text)
{
    QTest::keyClicks(editor, text);
}

EssayHost::EssayHost(const Exam &exam)
{
    navigator.resize(1400, 900);
    screen = new CreateEssayQuestionsLarge(exam, timers.factory());
    navigator.setRoot(screen);
    navigator.show();
    navigator.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&navigator));
    // The page opens its navigation dialog once shown (when there are questions); the kit is
    // used without it.
    if (exam.essay && !exam.essay->questions.isEmpty()) {
        EXPECT_TRUE(processUntil([this] { return navigator.isDialogOpen(); }));
    }
    if (QWidget *dialog = navigator.currentWidget()) {
        if (auto *close = dialog->findChild<QPushButton *>(QStringLiteral("CLOSE"))) {
            close->click();
        }
    }
    EXPECT_TRUE(processUntil([this] { return !navigator.isDialogOpen(); }));
    editor()->setFocus();
}

richtext::Controller &EssayHost::controller() const
{
    return *screen->controller();
}

richtext::Editor *EssayHost::editor() const
{
    return screen->findChild<richtext::Editor *>();
}

MathInputKit &EssayHost::kit() const
{
    return *screen->kit();
}

CustomQuillToolbar *EssayHost::toolbar() const
{
    return screen->kit()->toolbar();
}

void EssayHost::type(const QString &text)
{
    QTest::keyClicks(editor(), text);
}

Exam essayExam(const QList<std::pair<QString, double>> &questions)
{
    Exam exam;
    exam.name = QStringLiteral("Physics");
    exam.hasEssay = true;
    Essay essay;
    essay.name = QStringLiteral("Physics");
    for (const auto &[text, score] : questions) {
        EssayQuestion question;
        question.question = text;
        question.score = score;
        essay.questions.append(question);
    }
    exam.essay = essay;
    return exam;
}

QString storedLine(const QString &text)
{
    return richtext::Delta().insert(text + QLatin1Char('\n')).toJson();
}
