#include "providers/root_dialog.h"

#include "providers/embed_data.h"
#include "providers/latex_conversion.h"
#include "richtext/controller.h"

QString rootRawShorthand(const QString &degree, const QString &radicand)
{
    const QString g = degree.trimmed();
    QString r = radicand.trimmed();
    if (r.isEmpty()) {
        r = QStringLiteral("1");
    }
    const QString converted = convertToLatex(r);
    if (g.isEmpty()) {
        return QStringLiteral("sqrt") + converted;
    }
    return convertToLatex(g) + QStringLiteral("sqrt") + converted;
}

void insertRootEmbed(richtext::Controller &target, const QString &raw)
{
    const int base = target.selection().base;
    RootData data;
    data.raw = raw;
    target.replaceText(base, 0, CustomBlockEmbed(kRootEmbed, data.toJsonText()),
                       richtext::Selection::collapsed(base + 1));
}
