#pragma once

#include "providers/equation_dialog_frame.h"

#include <QString>

namespace richtext {
class Controller;
}

// The root dialog's raw shorthand from its degree and radicand fields, each trimmed and
// converted: "sqrt" + radicand, or degree + "sqrt" + radicand. An empty radicand is "1".
QString rootRawShorthand(const QString &degree, const QString &radicand);

// Inserts a "root" embed holding raw at the target's selection base (selected content
// stays) and puts the caret right behind it.
void insertRootEmbed(richtext::Controller &target, const QString &raw);

// "Insert Root": the symbol grid on the left, and on the right the fields "Degree (blank = √)"
// and "Radicand". Enter in the degree moves to the radicand; Enter in the radicand does what
// "Insert" does. "Insert" always closes with a "root" embed of rootRawShorthand. Every dialog
// starts with both fields empty and the degree focused.
class RootDialog final : public EquationDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RootDialog)

public:
    explicit RootDialog(QWidget *parent = nullptr);
    ~RootDialog() override;

    EquationField *degree() const { return m_degree; }
    EquationField *radicand() const { return m_radicand; }

protected:
    void reset() override;
    std::optional<richtext::Embed> embedToInsert() const override;

private:
    EquationField *m_degree = nullptr;
    EquationField *m_radicand = nullptr;
};
