// Feeds arbitrary text to the TeX parser, then lays the formula out and draws it. Whatever the
// source, nothing may crash, hang or allocate without bound, and:
// - the parser either succeeds or says why, and the layout shows the error display exactly
//   when the parser refused the source;
// - every measure is finite and not negative, every glyph run has a size and a place.
//
// The first input byte picks the font size (the sizes the embeds are drawn at); the rest is
// the source as UTF-8.

#include "fuzz_target.h"

#include "tex/tex_formula.h"
#include "tex/tex_parser.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>

namespace {

bool finiteMeasure(qreal value)
{
    return std::isfinite(value) && value >= 0;
}

// Formulas of every kind the math embeds and the equation dialogs produce.
const char *const kSeeds[] = {
    R"(\frac{1}{2})",
    R"(\dfrac{a+b}{\tfrac{c}{d}})",
    R"(\sqrt{x^2+1})",
    R"(\sqrt[3]{\frac{8}{x}})",
    R"(x^{2}_{i}+y'' - z^{n+1})",
    R"(\left(\frac{\alpha}{\beta}\right)^{2} \leq \pi)",
    R"(\left\{ x \middle| x > 0 \right.)",
    R"(\begin{pmatrix}1 & 0 \\ 0 & 1\end{pmatrix})",
    R"(\begin{bmatrix}a & b & c \\ d & e & f\end{bmatrix})",
    R"(\begin{vmatrix}1&2\\3&4\end{vmatrix} \begin{Vmatrix}x\end{Vmatrix})",
    R"(f(x) = \begin{cases} 1 & x > 0 \\ 0 & \text{otherwise} \end{cases})",
    R"(\int_{0}^{\infty} e^{-x}\, dx)",
    R"(\sum_{k=1}^{n} k = \frac{n(n+1)}{2})",
    R"(\lim_{x \to 0} \frac{\sin x}{x})",
    R"(\prod\limits_{i} a_i \int\nolimits_a^b)",
    R"(\mathrm{d}x \mathbf{v} \mathit{y} \boldsymbol{\omega} \operatorname{lcm})",
    R"(\hat{a} \bar{b} \vec{v} \dot{x} \ddot{y} \tilde{n} \overline{AB} \underline{u})",
    R"(a\quad b\qquad c\,d\;e\!f)",
    R"(\text{speed } = \frac{\text{distance}}{\text{time}})",
    R"(\Gamma \Delta \Theta \Lambda \Xi \Pi \Sigma \Phi \Psi \Omega \aleph \hbar)",
    R"(\frac{1}{)",
    R"(\begin{matrix}1 & 2)",
    R"(\unknowncommand{x})",
    "",
};

void writeSeeds(const QString &folder)
{
    int n = 0;
    for (const char *seed : kSeeds) {
        for (const char size : {'\x00', '\x01'}) {
            fuzzWriteSeed(folder, QStringLiteral("seed%1").arg(n++),
                          QByteArray(1, size) + QByteArray(seed));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initializeFuzzTarget<QGuiApplication>(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const qreal sizes[] = {16, 11, 24, 40};
    tex::TexStyle style;
    style.fontSize = sizes[data[0] % 4];
    const QString source =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const tex::ParseResult parsed = tex::parse(source);
    fuzzCheck(parsed.ok || !parsed.error.isEmpty());

    const tex::Formula formula = tex::Formula::layout(source, style);
    fuzzCheck(formula.hasError() == !parsed.ok);
    fuzzCheck(!formula.hasError() || !formula.errorMessage().isEmpty());
    fuzzCheck(finiteMeasure(formula.width()) && finiteMeasure(formula.ascent()) &&
              finiteMeasure(formula.descent()));
    const QSizeF box = formula.size();
    fuzzCheck(finiteMeasure(box.width()) && finiteMeasure(box.height()));
    for (const tex::GlyphRun &run : formula.glyphRuns()) {
        fuzzCheck(run.pixelSize > 0 && finiteMeasure(run.width));
        fuzzCheck(std::isfinite(run.origin.x()) && std::isfinite(run.origin.y()));
    }

    // Drawn as a view draws it: into an image of the formula's size (capped, as a view clips).
    const int width = int(std::min<qreal>(std::ceil(box.width()), 1000)) + 1;
    const int height = int(std::min<qreal>(std::ceil(box.height()), 1000)) + 1;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    formula.draw(painter, QPointF(0, 0));
    return 0;
}
