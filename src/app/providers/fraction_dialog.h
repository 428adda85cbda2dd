#pragma once

#include "providers/embed_data.h"
#include "providers/equation_dialog_frame.h"

#include <QString>

#include <optional>

namespace richtext {
class Controller;
}

// The fraction dialog's TeX from its four fields (numerator, denominator, root degree,
// exponent), each trimmed and converted from typed shorthand; nullopt when the numerator or
// the denominator is empty, in which case nothing is to be inserted.
std::optional<QString> fractionLatex(const QString &numerator, const QString &denominator,
                                     const QString &rootDegree, const QString &exponent);

// Inserts a "fraction" embed holding latex at the target's selection base (selected content
// stays) and puts the caret right behind it.
void insertFractionEmbed(richtext::Controller &target, const QString &latex);

// ---- the dialog ------------------------------------------------------------------------------

// "Insert Fraction": the symbol grid on the left, and on the right the fields "Numerator",
// "Denominator", "Root degree (blank = none,)" and "Exponent (blank = none)". Enter moves from
// field to field; Enter in the exponent does what "Insert" does. "Insert" closes with a
// "fraction" embed of fractionLatex, or with nothing when the numerator or the denominator is
// empty. Every dialog starts with four empty fields and the numerator focused.
class FractionDialog final : public EquationDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FractionDialog)

public:
    explicit FractionDialog(QWidget *parent = nullptr);
    ~FractionDialog() override;

    EquationField *numerator() const { return m_numerator; }
    EquationField *denominator() const { return m_denominator; }
    EquationField *rootDegree() const { return m_rootDegree; }
    EquationField *exponent() const { return m_exponent; }

protected:
    void reset() override;
    std::optional<richtext::Embed> embedToInsert() const override;

private:
    EquationField *m_numerator = nullptr;
    EquationField *m_denominator = nullptr;
    EquationField *m_rootDegree = nullptr;
    EquationField *m_exponent = nullptr;
};
