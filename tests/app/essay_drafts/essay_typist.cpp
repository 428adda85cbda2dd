// A student typing one essay answer, in a process of its own that the crash test kills with
// SIGKILL at a moment of its choosing: the application's essay answer editor (an exam's or an
// assignment's) over the student's stores in a folder, typing the planned text key by key with
// the plan's pauses, never pressing Save. Prints "ready" once the editor is open, then
// "typed N" after each key (N characters typed so far).
//
//   essay_typist exam|assignment FOLDER KEY_HEX SEED

#include "typing_plan.h"

#include "assignments/take_assignment/take_normal_ass_large_page.h"
#include "large_screens/taking_tests/essay_part.h"
#include "large_screens/taking_tests/take_unified_essay_large.h"

#include "richtext/editor.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Types plan into editor, one key per interval, pausing where the plan says.
class Typist final : public QObject
{
public:
    Typist(QWidget *editor, typing::Plan plan)
        : m_editor(editor)
        , m_plan(std::move(plan))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Typist::next);
    }

    void start() { m_timer.start(typing::kKeyInterval); }

private:
    void next()
    {
        if (m_typed >= m_plan.text.size()) {
            return; // typed it all: the test kills it while it waits
        }
        QTest::keyClicks(m_editor, m_plan.text.at(m_typed));
        ++m_typed;
        say("typed " + QByteArray::number(m_typed));
        m_timer.start(m_plan.pauseAfter.contains(m_typed) ? typing::kPause : typing::kKeyInterval);
    }

    QWidget *m_editor;
    typing::Plan m_plan;
    qsizetype m_typed = 0;
    QTimer m_timer;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: essay_typist exam|assignment FOLDER KEY_HEX SEED\n");
        return 2;
    }
    const bool exam = args.at(1) == u"exam";
    typing::StudentStores stores(args.at(2), QByteArray::fromHex(args.at(3).toLatin1()));
    if (!stores.ok()) {
        std::fprintf(stderr, "the student's stores did not open\n");
        return 3;
    }

    Navigator navigator;
    navigator.resize(1200, 800);
    navigator.setRoot(new QLabel(QStringLiteral("home")));
    navigator.show();
    QWidget *editor = nullptr;
    if (exam) {
        auto *page = new TakeUnifiedEssayLarge(0, typing::kExamId);
        editor = page->editor();
        navigator.push(page);
    } else {
        auto *page = new TakeNormalAssLargePage(0, typing::kAssignmentId);
        editor = page->editor();
        navigator.push(page);
    }
    if (!editor) {
        std::fprintf(stderr, "the editor did not open\n");
        return 4;
    }
    Typist typist(editor, typing::plan(args.at(4).toUInt()));
    QTimer::singleShot(0, &app, [&typist] {
        say("ready");
        typist.start();
    });
    return app.exec();
}
