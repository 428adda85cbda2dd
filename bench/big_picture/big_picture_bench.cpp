// A 15 MB photograph in an objective question being written, in the real question editor page
// (a window of 1000 x 700):
// - One keystroke typed just after the picture, as Insert Image leaves the caret, timed until
//   the editor has painted it and the work it started has run, against the same keystroke in
//   the same page whose question holds no picture: aim within 1.5x.
// - Inserting the picture through the toolbar's Insert Image, from the click until the picture
//   is painted: the longest time the UI thread's event loop did not turn (aim under 100 ms).
//   Each round inserts into a new page with the decoded pictures dropped, as the first insert
//   of a picture meets them.
// The photograph is made here: a noisy JPEG that compresses as little as a real one. Prints the
// figures against their aims; never fails.

#include "../support/after_repaint.h"
#include "../support/ratio_reporter.h"
#include "../support/signed_in_stores.h"

#include "class_services/exam_records.h"
#include "controls/editor_toolbar.h"
#include "db_services/app_local_store.h"
#include "large_screens/creating_tests/create_questions_large.h"
#include "providers/embed_data.h"
#include "providers/image_embed.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kInsertRounds = 3;

// A photograph's worth of JPEG: broad tiles of colour under fine noise, which leaves the encoder
// little to drop, so that 22 million pixels make about 15 MB.
QByteArray noisyPhotograph()
{
    QImage image(5400, 4100, QImage::Format_RGB32);
    QRandomGenerator random(20261217);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 tile = ((x / 96 + y / 96) % 2) ? 0x806040 : 0x204080;
            line[x] = 0xff000000 | (tile ^ (random.generate() & 0x3f3f3f));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

Exam objectiveExam()
{
    Question question;
    question.question = QStringLiteral("[{\"insert\":\"Which organ does the picture show?\\n\"}]");
    question.options = Options{
        QStringLiteral("[{\"insert\":\"Heart\\n\"}]"), QStringLiteral("[{\"insert\":\"Lung\\n\"}]"),
        QStringLiteral("[{\"insert\":\"Liver\\n\"}]"),
        QStringLiteral("[{\"insert\":\"Kidney\\n\"}]"), QStringLiteral("[{\"insert\":\"\\n\"}]")};
    question.correctanswer = QStringLiteral("A");
    Exam exam;
    exam.name = QStringLiteral("Biology");
    exam.questions = QList<Question>{question};
    return exam;
}

// One question editor page in a window of its own.
struct Window
{
    Navigator navigator;
    CreateQuestionsLarge *page = nullptr;

    Window()
    {
        navigator.resize(1000, 700);
        navigator.setRoot(new QWidget);
        page = new CreateQuestionsLarge(objectiveExam());
        QCoro::connect(navigator.push(page), &navigator, [](const QVariant &) {});
        navigator.show();
        while (!page->isVisible()) {
            QApplication::processEvents();
        }
    }
    richtext::Controller *field() const { return page->questionController(); }
};

bool holdsPicture(const richtext::Controller &controller)
{
    for (const richtext::Op &op : controller.document().ops()) {
        if (op.isEmbed() && op.embed().type == kImageEmbed) {
            return true;
        }
    }
    return false;
}

// Runs the event loop until widget has been painted and the repaint flushed (or 10 s passed,
// which says the probe failed); false then.
bool waitForPaint(QWidget *widget, const std::function<bool()> &ready = {})
{
    class Watch final : public QObject
    {
    public:
        Watch(QEventLoop &loop, std::function<bool()> ready)
            : m_loop(loop)
            , m_ready(std::move(ready))
        {}
        bool painted = false;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !m_seen && (!m_ready || m_ready())) {
                m_seen = true;
                afterRepaint([this] {
                    painted = true;
                    m_loop.quit();
                });
            }
            return false;
        }

    private:
        QEventLoop &m_loop;
        std::function<bool()> m_ready;
        bool m_seen = false;
    };
    QEventLoop loop;
    Watch watch(loop, ready);
    widget->installEventFilter(&watch);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    widget->removeEventFilter(&watch);
    return watch.painted;
}

void keystroke(benchmark::State &state, Window *window)
{
    static const QString word = QStringLiteral("organ ");
    QTextEdit *editor = window->field()->view();
    const int before = window->field()->length();
    qint64 typed = 0;
    for (auto _ : state) {
        const QChar next = word.at(typed % word.size());
        const int key =
            next == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + (next.unicode() - 'a');
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(next));
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(next));
        QApplication::sendEvent(editor, &release);
        if (!waitForPaint(editor->viewport())) {
            state.SkipWithError("the keystroke was not painted");
            return;
        }
        // What the keystroke started (the change's listeners) runs before the next one.
        QApplication::processEvents();
        ++typed;
    }
    if (window->field()->length() != before + typed) {
        state.SkipWithError("the key presses did not reach the question");
    }
}

// Inserts the picture at path through Insert Image into window's question; the longest time the
// event loop did not turn, in milliseconds, from the click until the picture is painted (0 when
// it never was).
double insertStall(const QString &path, Window &window)
{
    MathInputKit *kit = window.page->kit();
    kit->setImagePicker([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
    QToolButton *button = kit->toolbar()->button(QStringLiteral("Insert Image"));
    if (!button) {
        return 0;
    }
    // The decoded pictures dropped: the picture is decoded as at its first insert.
    setImageCacheLimitForTesting(0);
    setImageCacheLimitForTesting(kDefaultImageCacheBytes);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, &turn, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    const int decodes = imageDecodeCount();
    turn.start();
    clock.start();
    button->click();
    // The picture itself painted: in the document, and decoded to be drawn.
    const bool painted = waitForPaint(window.field()->view()->viewport(), [&] {
        return holdsPicture(*window.field()) && imageDecodeCount() > decodes;
    });
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return painted ? double(longest) / 1e6 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // A signed-in teacher's stores in a folder of their own.
    const std::unique_ptr<SignedInStores> stores =
        openSignedInStores("big_picture", QStringLiteral("bench-teacher"));
    if (!stores) {
        return 1;
    }

    const QString path = stores->folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(path);
        const QByteArray photograph = noisyPhotograph();
        if (!file.open(QIODevice::WriteOnly) || file.write(photograph) != photograph.size()) {
            std::printf("big_picture: the photograph was not written\n");
            return 1;
        }
        std::printf("big_picture: a photograph of %.1f MB\n", double(photograph.size()) / 1e6);
    }

    std::vector<double> stalls;
    for (int round = 0; round < kInsertRounds; ++round) {
        Window window;
        stalls.push_back(insertStall(path, window));
    }

    // The page that types after the picture, and the one whose question holds none.
    Window withPicture;
    if (insertStall(path, withPicture) <= 0 || !holdsPicture(*withPicture.field())) {
        std::printf("big_picture: the picture was not inserted\n");
        return 1;
    }
    Window without;
    without.field()->setCaret(without.field()->length() - 1);

    benchmark::RegisterBenchmark("big_picture/keystroke_with_picture", keystroke, &withPicture)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("big_picture/keystroke_without_picture", keystroke, &without)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatioAgainstAim("big_picture: one keystroke after a 15 MB picture / the same keystroke "
                         "without it",
                         reporter.times["big_picture/keystroke_with_picture"],
                         reporter.times["big_picture/keystroke_without_picture"], 1.5);
    printTimeAgainstAim("big_picture: the longest stall of the UI thread while a 15 MB picture "
                        "is inserted (median of 3)",
                        median(stalls), 100);
    benchmark::Shutdown();

    setAppLocalStore(nullptr);
    return 0;
}
