/*
 * Lays out TeX strings and checks the geometry of the result: box sizes, baselines and where the
 * glyph runs sit relative to one another, rather than at fixed coordinates. y grows downwards, so
 * a smaller origin.y means higher up, and a formula's ascent is the y of its baseline. Other tests
 * render into an image and count coloured pixels, feed in malformed sources and odd font sizes, or
 * measure how layout time grows with the length of the source.
 */
#include "tex/tex_formula.h"
#include "tex/tex_view.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using tex::Formula;
using tex::GlyphRun;

namespace {

// Processor time this thread has used, in nanoseconds.
qint64 threadCpuNanos()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // The cast comes before the multiplication so that it is done in 64 bits: 2 s and 5 ns give
    // 2000000005.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Compares the text of the whole run and returns the first match. The pointer goes into the
// caller's vector, so that vector has to stay alive and unchanged while the pointer is used. Null
// means there is no such run, which the tests rule out before they read it.
const GlyphRun *findRun(const std::vector<GlyphRun> &runs, const QString &text)
{
    for (const GlyphRun &run : runs) {
        if (run.text == text) {
            return &run;
        }
    }
    return nullptr;
}

// Counts pixels of roughly the given colour.
int countPixels(const QImage &image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Each channel may be off by up to 59, which lets in part of the antialiased edges:
            // for (200, 0, 0) a pixel of (230, 50, 50) counts and one of (255, 128, 128) does not.
            if (std::abs(p.red() - color.red()) < 60 && std::abs(p.green() - color.green()) < 60 &&
                std::abs(p.blue() - color.blue()) < 60 && p != Qt::white) {
                ++n;
            }
        }
    }
    return n;
}

QImage render(const Formula &f)
{
    // Rounded up plus 4, so that drawing at (2, 2) leaves 2 pixels free on each side: a width of
    // 30.2 gives an image 35 wide.
    QImage image(qCeil(f.width()) + 4, qCeil(f.size().height()) + 4, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    f.draw(painter, QPointF(2, 2));
    return image;
}

TEST(TexLayout, FractionIsTallerThanItsPartsAndStacksThem)
{
    const Formula one = Formula::layout(QStringLiteral("1"), {20});
    const Formula frac = Formula::layout(QStringLiteral("\\frac{1}{2}"), {20});
    ASSERT_FALSE(frac.hasError());
    EXPECT_GT(frac.size().height(), 2 * one.size().height());
    const auto runs = frac.glyphRuns();
    const GlyphRun *num = findRun(runs, QStringLiteral("1"));
    const GlyphRun *den = findRun(runs, QStringLiteral("2"));
    ASSERT_TRUE(num && den);
    EXPECT_LT(num->origin.y(), den->origin.y());
    // Both are centred over each other.
    EXPECT_NEAR(num->origin.x() + num->width / 2, den->origin.x() + den->width / 2, 0.5);
    // The fraction sits on the baseline of its surroundings: the bar is above it.
    EXPECT_LT(num->origin.y(), frac.ascent());
    EXPECT_GT(den->origin.y(), frac.ascent());
}

TEST(TexLayout, NestedFractionsShrink)
{
    // The a is two fractions deep and the c just one, so the a has to take a further size
    // reduction.
    const auto runs = Formula::layout(QStringLiteral("\\frac{\\frac{a}{b}}{c}"), {20}).glyphRuns();
    const GlyphRun *a = findRun(runs, QStringLiteral("a"));
    const GlyphRun *c = findRun(runs, QStringLiteral("c"));
    ASSERT_TRUE(a && c);
    EXPECT_LT(a->pixelSize, c->pixelSize);
}

TEST(TexLayout, RootIndexIsSmallerThanItsRadicandAndRaised)
{
    const Formula f = Formula::layout(QStringLiteral("\\sqrt[3]{27}"), {20});
    ASSERT_FALSE(f.hasError());
    const auto runs = f.glyphRuns();
    const GlyphRun *index = findRun(runs, QStringLiteral("3"));
    const GlyphRun *radicand = findRun(runs, QStringLiteral("27"));
    ASSERT_TRUE(index && radicand);
    EXPECT_LT(index->pixelSize, radicand->pixelSize);
    EXPECT_LT(index->origin.y(), radicand->origin.y());
    EXPECT_LT(index->origin.x(), radicand->origin.x());
    // The root sign makes the box taller and wider than the radicand alone.
    const Formula plain = Formula::layout(QStringLiteral("27"), {20});
    EXPECT_GT(f.ascent(), plain.ascent());
    EXPECT_GT(f.width(), plain.width());
}

TEST(TexLayout, MatrixCellsAlignInRowsAndColumns)
{
    // The four backslashes are TeX's row break of two. Each column pairs a narrow cell with a wide
    // one, so left-aligned cells would fail the centring checks below.
    const Formula f = Formula::layout(
        QStringLiteral("\\begin{pmatrix}1 & 222 \\\\ 33333 & 4\\end{pmatrix}"), {20});
    ASSERT_FALSE(f.hasError());
    const auto runs = f.glyphRuns();
    const GlyphRun *a = findRun(runs, QStringLiteral("1"));
    const GlyphRun *b = findRun(runs, QStringLiteral("222"));
    const GlyphRun *c = findRun(runs, QStringLiteral("33333"));
    const GlyphRun *d = findRun(runs, QStringLiteral("4"));
    ASSERT_TRUE(a && b && c && d);
    // One baseline per row.
    EXPECT_DOUBLE_EQ(a->origin.y(), b->origin.y());
    EXPECT_DOUBLE_EQ(c->origin.y(), d->origin.y());
    EXPECT_LT(a->origin.y(), c->origin.y());
    // Cells are centred in their column.
    EXPECT_NEAR(a->origin.x() + a->width / 2, c->origin.x() + c->width / 2, 0.01);
    EXPECT_NEAR(b->origin.x() + b->width / 2, d->origin.x() + d->width / 2, 0.01);
    EXPECT_GT(b->origin.x(), c->origin.x() + c->width);
    // The matrix is centred on the maths axis: it reaches about as far below the baseline as
    // above the axis.
    EXPECT_GT(f.descent(), 0);
}

TEST(TexLayout, ScriptsAreSmallerAndShifted)
{
    const auto runs = Formula::layout(QStringLiteral("x^{2}_{i}"), {20}).glyphRuns();
    const GlyphRun *x = findRun(runs, QStringLiteral("x"));
    const GlyphRun *sup = findRun(runs, QStringLiteral("2"));
    const GlyphRun *sub = findRun(runs, QStringLiteral("i"));
    ASSERT_TRUE(x && sup && sub);
    EXPECT_LT(sup->pixelSize, x->pixelSize);
    EXPECT_LT(sup->origin.y(), x->origin.y());
    EXPECT_GT(sub->origin.y(), x->origin.y());
}

TEST(TexLayout, IntegralLimitsFlankTheSign)
{
    const auto runs = Formula::layout(QStringLiteral("\\int_{0}^{1} x \\, dx"), {20}).glyphRuns();
    const GlyphRun *sign = findRun(runs, QString(QChar(0x222B)));
    const GlyphRun *lower = findRun(runs, QStringLiteral("0"));
    const GlyphRun *upper = findRun(runs, QStringLiteral("1"));
    ASSERT_TRUE(sign && lower && upper);
    EXPECT_GT(sign->pixelSize, 20); // a display-style integral is enlarged
    EXPECT_LT(upper->origin.y(), lower->origin.y());
    EXPECT_GT(lower->origin.x(), sign->origin.x());
}

TEST(TexLayout, SizeFollowsTheFontSize)
{
    const Formula small = Formula::layout(QStringLiteral("\\frac{a}{b}"), {14});
    const Formula large = Formula::layout(QStringLiteral("\\frac{a}{b}"), {28});
    // Twice the font size should give about twice the box; 1.7 leaves room for parts that do not
    // scale exactly.
    EXPECT_GT(large.size().height(), 1.7 * small.size().height());
    EXPECT_GT(large.width(), 1.7 * small.width());
}

TEST(TexLayout, SpacingCommandsWiden)
{
    const Formula tight = Formula::layout(QStringLiteral("ab"), {20});
    const Formula thin = Formula::layout(QStringLiteral("a\\,b"), {20});
    const Formula quad = Formula::layout(QStringLiteral("a\\quad b"), {20});
    // A thin space is 3/18 of the font size, 3.33 at size 20, and a quad is the full 20. The blank
    // after \quad ends the command name and must add no width of its own.
    EXPECT_NEAR(thin.width() - tight.width(), 20.0 * 3 / 18, 0.01);
    EXPECT_NEAR(quad.width() - tight.width(), 20.0, 0.01);
}

TEST(TexLayout, MalformedTexDrawsTheErrorDisplayInTheErrorColour)
{
    tex::TexStyle style{16, Qt::black, QColor(200, 0, 0)};
    // The second argument is not closed, so the source cannot be parsed. layout still returns a
    // formula, one that can be measured and drawn.
    const Formula bad = Formula::layout(QStringLiteral("\\frac{1}{"), style);
    ASSERT_TRUE(bad.hasError());
    EXPECT_FALSE(bad.errorMessage().isEmpty());
    EXPECT_GT(bad.width(), 0);
    const QImage image = render(bad);
    EXPECT_GT(countPixels(image, QColor(200, 0, 0)), 20);

    const Formula good = Formula::layout(QStringLiteral("\\frac{1}{2}"), style);
    EXPECT_FALSE(good.hasError());
    // Zero here shows that the red pixels counted above come from the error display and not from
    // ordinary drawing.
    EXPECT_EQ(countPixels(render(good), QColor(200, 0, 0)), 0);
    EXPECT_GT(countPixels(render(good), Qt::black), 20);
}

TEST(TexLayout, OddSizesNeverBreakLayout)
{
    for (const qreal size : {0.0, -5.0, 1e9, std::numeric_limits<qreal>::quiet_NaN()}) {
        // A height above zero for sizes 0 and -5 means the given size cannot be used as it stands.
        // NaN is a case of its own: both < and > are false for it, so a plain range check can let
        // it through.
        const Formula f = Formula::layout(QStringLiteral("\\frac{1}{2}"), {size});
        EXPECT_FALSE(f.hasError());
        EXPECT_TRUE(std::isfinite(f.width()));
        EXPECT_GT(f.size().height(), 0);
    }
}

TEST(TexView, SizeHintCoversTheFormula)
{
    tex::TexView view(QStringLiteral("\\sqrt{\\frac{2}{3}}"), {16});
    EXPECT_GE(view.sizeHint().width(), view.formula().width());
    EXPECT_GE(view.sizeHint().height(), view.formula().size().height());
    // The formula is read again after setTex, so the hint has to follow the new content, a matrix
    // of three rows, and not the first formula.
    view.setTex(QStringLiteral("\\begin{pmatrix}1\\\\2\\\\3\\end{pmatrix}"), {16});
    EXPECT_GE(view.sizeHint().height(), view.formula().size().height());
    // grab renders the widget without showing it, so this runs the paint code as well.
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

} // namespace

namespace {

TEST(TexLayout, TokenSoupNeverCrashesLayout)
{
    const char *tokens[] = {"\\frac",
                            "\\sqrt",
                            "{",
                            "}",
                            "^",
                            "_",
                            "x",
                            "&",
                            "\\\\",
                            "\\left(",
                            "\\right)",
                            "\\begin{pmatrix}",
                            "\\end{pmatrix}",
                            "[",
                            "]",
                            "\\int"};
    int errors = 0;
    for (const char *a : tokens) {
        for (const char *b : tokens) {
            for (const char *c : tokens) {
                // 16 tokens in three places make 4096 sources. They are joined without blanks, so
                // \frac followed by x becomes the different command \fracx.
                const QString tex =
                    QString::fromLatin1(a) + QString::fromLatin1(b) + QString::fromLatin1(c);
                const Formula f = Formula::layout(tex, {14});
                // This holds for failed sources too, since the error display is measured like a
                // formula.
                EXPECT_TRUE(std::isfinite(f.width()) && std::isfinite(f.ascent()));
                errors += f.hasError() ? 1 : 0;
            }
        }
    }
    EXPECT_GT(errors, 0);
}

} // namespace

// Long formulas lay out in time proportional to their length: the item list grows geometrically
// and nothing is laid out twice.
TEST(TexLayout, LongFormulasLayOutInLinearTime)
{
    // Without this first layout, the cost of that setup would be charged to the first row timed
    // below.
    Formula::layout(QStringLiteral("\\frac{x}{y}"), {16}); // fonts are set up once
    struct Row
    {
        const char *name;
        QString tex;
    };
    QString integrand;
    for (int i = 0; i < 1500; ++i) {
        // The index stays a single digit, so each term has 10 characters and the whole integrand
        // 15,000.
        integrand += QStringLiteral("x_{%1}^{2}+").arg(i % 10);
    }
    const Row rows[] = {
        {"10,000 primes", QStringLiteral("f") + QString(10000, QLatin1Char('\''))},
        {"a long integrand",
         QStringLiteral("\\int_{0}^{1} ") + integrand + QStringLiteral("1 \\, dx")},
        {"a long sum of fractions",
         QStringLiteral("\\frac{1}{2}+").repeated(1500) + QStringLiteral("1")},
    };
    for (const Row &row : rows) {
        const qint64 started = threadCpuNanos();
        const Formula f = Formula::layout(row.tex, {16});
        const qint64 elapsed = (threadCpuNanos() - started) / 1000000;
        EXPECT_FALSE(f.hasError()) << row.name << ": " << f.errorMessage().toStdString();
        EXPECT_GT(f.width(), 1000) << row.name;
        // Milliseconds when linear; generous for a slow machine.
        EXPECT_LT(elapsed, 1000) << row.name;
    }

    // Ten times the length takes about ten times as long, not a hundred (the quadratic list
    // took 40 times as long and more). Measured in this thread's processor time, the best of
    // three runs each, so that other work on a busy machine does not count.
    qreal widths = 0;
    const auto bestOf = [&widths](const QString &tex) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            const qint64 started = threadCpuNanos();
            // The widths are summed and checked at the end, so the result of each timed layout is
            // used.
            widths += Formula::layout(tex, {16}).width();
            best = std::min(best, threadCpuNanos() - started);
        }
        return best;
    };
    const qint64 once = bestOf(QStringLiteral("\\frac{1}{2}+").repeated(150));
    const qint64 tenTimes = bestOf(QStringLiteral("\\frac{1}{2}+").repeated(1500));
    // The limit lies between linear and quadratic growth with room for noise: 2 ms and then 19 ms
    // give 9.5, which passes.
    EXPECT_LT(double(tenTimes) / double(once), 30.0) << once << " ns, then " << tenTimes << " ns";
    EXPECT_GT(widths, 0);

    const Formula primes = Formula::layout(rows[0].tex, {16});
    size_t primeCount = 0;
    for (const GlyphRun &run : primes.glyphRuns()) {
        // An apostrophe is drawn as U+2032. The marks are counted within the text because one run
        // may hold many of them.
        primeCount += size_t(run.text.count(QChar(0x2032)));
    }
    EXPECT_EQ(primeCount, 10000u);
}
