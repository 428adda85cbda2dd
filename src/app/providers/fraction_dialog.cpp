#include "providers/fraction_dialog.h"

#include "providers/latex_conversion.h"
#include "richtext/controller.h"

#include <QJsonObject>
#include <QVBoxLayout>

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

FractionDialog::FractionDialog(QWidget *parent)
    : EquationDialog(QStringLiteral("Insert Fraction"), parent)
{
    setObjectName(QStringLiteral("FractionDialog"));
    setMinimumHeight(440);
    QVBoxLayout *fields = addSymbolGridBeside(4);
    m_numerator =
        addLabelledField(fields, QStringLiteral("numerator"), QStringLiteral("Numerator"));
    m_denominator =
        addLabelledField(fields, QStringLiteral("denominator"), QStringLiteral("Denominator"));
    m_rootDegree = addLabelledField(fields, QStringLiteral("rootDegree"),
                                    QStringLiteral("Root degree (blank = none,)"));
    m_exponent = addLabelledField(fields, QStringLiteral("exponent"),
                                  QStringLiteral("Exponent (blank = none)"));
    fields->addStretch(1);
    m_exponent->setEnterKeyType(Qt::EnterKeyDone);

    connect(m_numerator, &QLineEdit::returnPressed, m_denominator,
            [this] { m_denominator->setFocus(Qt::TabFocusReason); });
    connect(m_denominator, &QLineEdit::returnPressed, m_rootDegree,
            [this] { m_rootDegree->setFocus(Qt::TabFocusReason); });
    connect(m_rootDegree, &QLineEdit::returnPressed, m_exponent,
            [this] { m_exponent->setFocus(Qt::TabFocusReason); });
    connect(m_exponent, &QLineEdit::returnPressed, this, &FractionDialog::insert);

    setInitialFocus(m_numerator);
}

FractionDialog::~FractionDialog() = default;

void FractionDialog::reset()
{
    for (EquationField *field : {m_numerator, m_denominator, m_rootDegree, m_exponent}) {
        field->clear();
    }
    m_numerator->setFocus(Qt::OtherFocusReason);
}

std::optional<richtext::Embed> FractionDialog::embedToInsert() const
{
    const std::optional<QString> latex = fractionLatex(m_numerator->text(), m_denominator->text(),
                                                       m_rootDegree->text(), m_exponent->text());
    if (!latex) {
        return std::nullopt;
    }
    FractionData data;
    data.latex = *latex;
    return CustomBlockEmbed(kFractionEmbed, data.toJsonText());
}
