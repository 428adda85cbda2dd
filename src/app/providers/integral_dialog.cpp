#include "providers/integral_dialog.h"

#include "providers/latex_conversion.h"

#include <QVBoxLayout>

IntegrationData integrationFromFields(const QString &lower, const QString &upper,
                                      const QString &integrand, const QString &variable,
                                      IntegralInsertMode mode)
{
    IntegrationData data;
    const QString lowerText = lower.trimmed();
    const QString upperText = upper.trimmed();
    if (!lowerText.isEmpty()) {
        data.lower = lowerText;
    }
    if (!upperText.isEmpty()) {
        data.upper = upperText;
    }
    data.integrand = integrand.trimmed();
    if (data.integrand.isEmpty()) {
        data.integrand = QStringLiteral("1");
    }
    data.dvar = variable.trimmed();
    if (data.dvar.isEmpty()) {
        data.dvar = QStringLiteral("x");
    }
    if (mode == IntegralInsertMode::EnterInVariable) {
        data.integrand = convertToLatex(data.integrand);
        data.dvar = convertToLatex(data.dvar);
    }
    return data;
}

namespace {

const QString kDefaultVariable = QStringLiteral("x");

} // namespace

IntegralDialog::IntegralDialog(QWidget *parent)
    : EquationDialog(QStringLiteral("Insert Integral"), parent)
{
    setObjectName(QStringLiteral("IntegralDialog"));
    setMinimumWidth(420);
    m_lower = addLabelledField(body(), QStringLiteral("lower"),
                               QStringLiteral("Lower limit (leave blank for \u222B)"));
    m_upper = addLabelledField(body(), QStringLiteral("upper"),
                               QStringLiteral("Upper limit (leave blank for \u222B)"));
    m_integrand = addLabelledField(body(), QStringLiteral("integrand"),
                                   QStringLiteral("Integrand (e.g. x^2)"));
    m_variable = addLabelledField(body(), QStringLiteral("variable"),
                                  QStringLiteral("Differential variable (e.g. x)"));
    m_variable->setText(kDefaultVariable);
    m_variable->setEnterKeyType(Qt::EnterKeyDone);

    connect(m_lower, &QLineEdit::returnPressed, m_upper,
            [this] { m_upper->setFocus(Qt::TabFocusReason); });
    connect(m_upper, &QLineEdit::returnPressed, m_integrand,
            [this] { m_integrand->setFocus(Qt::TabFocusReason); });
    connect(m_integrand, &QLineEdit::returnPressed, m_variable,
            [this] { m_variable->setFocus(Qt::TabFocusReason); });
    connect(m_variable, &QLineEdit::returnPressed, this,
            [this] { closeWith(embedFor(IntegralInsertMode::EnterInVariable)); });

    setInitialFocus(m_lower);
}

IntegralDialog::~IntegralDialog() = default;

void IntegralDialog::reset()
{
    // The focus stays where it is.
    m_lower->clear();
    m_upper->clear();
    m_integrand->clear();
    m_variable->setText(kDefaultVariable);
}

std::optional<richtext::Embed> IntegralDialog::embedToInsert() const
{
    return embedFor(IntegralInsertMode::Button);
}

richtext::Embed IntegralDialog::embedFor(IntegralInsertMode mode) const
{
    const IntegrationData data = integrationFromFields(
        m_lower->text(), m_upper->text(), m_integrand->text(), m_variable->text(), mode);
    return CustomBlockEmbed(kIntegrationEmbed, data.toJsonText());
}
