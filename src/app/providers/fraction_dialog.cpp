#include "providers/fraction_dialog.h"

#include "providers/latex_conversion.h"
#include "richtext/controller.h"

#include <QJsonObject>

std::optional<QString> fractionLatex(const QString &numerator, const QString &denominator,
                                     const QString &rootDegree, const QString &exponent)
{
    const QString n = numerator.trimmed();
    const QString d = denominator.trimmed();
    const QString g = rootDegree.trimmed();
    const QString e = exponent.trimmed();
    if (n.isEmpty() || d.isEmpty()) {
        return std::nullopt;
    }
    QString tex = QStringLiteral("\\frac{") + convertToLatex(n) + QStringLiteral("}{") +
                  convertToLatex(d) + QStringLiteral("}");
    if (!g.isEmpty()) {
        // A degree of exactly "2" is the plain square root; the test is on the typed text.
        if (g == QLatin1String("2")) {
            tex = QStringLiteral("\\sqrt{") + tex + QStringLiteral("}");
        } else {
            tex = QStringLiteral("\\sqrt[") + convertToLatex(g) + QStringLiteral("]{") + tex +
                  QStringLiteral("}");
        }
    }
    if (!e.isEmpty()) {
        tex = QStringLiteral("\\left(") + tex + QStringLiteral("\\right)^{") + convertToLatex(e) +
              QStringLiteral("}");
    }
    return tex;
}

void insertFractionEmbed(richtext::Controller &target, const QString &latex)
{
    const int base = target.selection().base;
    FractionData data;
    data.latex = latex;
    target.replaceText(base, 0, CustomBlockEmbed(kFractionEmbed, data.toJsonText()),
                       richtext::Selection::collapsed(base + 1));
}
