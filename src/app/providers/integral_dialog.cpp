#include "providers/integral_dialog.h"

#include "providers/latex_conversion.h"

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
