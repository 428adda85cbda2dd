#pragma once

#include "providers/embed_data.h"
#include "providers/equation_dialog_frame.h"

#include <QString>

// How the integral dialog inserts: the Insert button stores the texts as typed, Enter in the
// variable field stores the integrand and the variable converted from typed shorthand.
enum class IntegralInsertMode { Button, EnterInVariable };

// The embed data for the dialog's four texts: each trimmed; an empty limit is none, an
// empty integrand "1", an empty variable "x". Limits are never converted.
IntegrationData integrationFromFields(const QString &lower, const QString &upper,
                                      const QString &integrand, const QString &variable,
                                      IntegralInsertMode mode);

// "Insert Integral": the fields "Lower limit (leave blank for ∫)", "Upper limit (leave blank
// for ∫)", "Integrand (e.g. x^2)" and "Differential variable (e.g. x)", one under the other.
// Enter moves from field to field; Enter in the variable inserts the converted form
// (IntegralInsertMode::EnterInVariable), the "Insert" button the texts as typed. Every dialog
// starts with empty limits and integrand, the variable "x", and the lower limit focused.
class IntegralDialog final : public EquationDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntegralDialog)

public:
    explicit IntegralDialog(QWidget *parent = nullptr);
    ~IntegralDialog() override;

    EquationField *lower() const { return m_lower; }
    EquationField *upper() const { return m_upper; }
    EquationField *integrand() const { return m_integrand; }
    EquationField *variable() const { return m_variable; }

protected:
    void reset() override;
    std::optional<richtext::Embed> embedToInsert() const override;

private:
    richtext::Embed embedFor(IntegralInsertMode mode) const;

    EquationField *m_lower = nullptr;
    EquationField *m_upper = nullptr;
    EquationField *m_integrand = nullptr;
    EquationField *m_variable = nullptr;
};
