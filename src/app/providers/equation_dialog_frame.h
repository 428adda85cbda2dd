#pragma once

#include "richtext/delta.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class DialogSymbolTarget;
class QVBoxLayout;
class SymbolPalette;

// A single-line plain text field of an equation dialog. It tells the input method which
// action its Enter key stands for (next field or done). A compact field (a matrix cell) is
// as wide as its text, with a small minimum.
class EquationField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EquationField)

public:
    explicit EquationField(const QString &objectName, QWidget *parent = nullptr);

    void setEnterKeyType(Qt::EnterKeyType type) { m_enterKeyType = type; }
    Qt::EnterKeyType enterKeyType() const { return m_enterKeyType; }
    void setCompact(bool compact);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    Qt::EnterKeyType m_enterKeyType = Qt::EnterKeyNext;
    bool m_compact = false;
};

// The frame shared by the equation dialogs: the title, the dialog's own content, and the
// actions "Reset", "Cancel" and "Insert" in this order. It closes at most once; finished() is
// emitted right before it leaves the navigator, with result() holding the embed to insert
// (none after "Cancel", or when the fields give nothing to insert).
class EquationDialog : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EquationDialog)

public:
    ~EquationDialog() override;

    const std::optional<richtext::Embed> &result() const { return m_result; }
    bool isClosed() const { return m_closed; }
    // The symbol grid beside the fields and the field its taps go to (fraction and root only).
    SymbolPalette *symbolGrid() const { return m_symbolGrid; }
    DialogSymbolTarget *symbolTarget() const { return m_symbolTarget; }

Q_SIGNALS:
    void finished();

protected:
    EquationDialog(const QString &title, QWidget *parent);

    // Where the dialog puts its content, between the title and the actions.
    QVBoxLayout *body() const { return m_body; }
    // Splits the body into the symbol grid (one share of the width) and a column of fieldsShare
    // shares that starts with a divider line; returns that column. A tap on the grid inserts
    // into the watched field that last had the focus.
    QVBoxLayout *addSymbolGridBeside(int fieldsShare);
    // A field with its label above it; watched by the symbol grid when there is one.
    EquationField *addLabelledField(QVBoxLayout *layout, const QString &objectName,
                                    const QString &label);

    // "Reset": back to the state of a fresh opening, as the dialog defines it.
    virtual void reset() = 0;
    // "Insert": the embed the fields give, or none when there is nothing to insert.
    virtual std::optional<richtext::Embed> embedToInsert() const = 0;

    // The field that takes the keyboard focus when the dialog is shown.
    void setInitialFocus(QWidget *field) { m_initialFocus = field; }
    // Puts the actions after every other control of the dialog in the Tab order.
    void moveActionsToEndOfTabOrder();

    void insert();
    void closeWith(std::optional<richtext::Embed> result);

    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_body = nullptr;
    QList<QWidget *> m_actions;
    QPointer<QWidget> m_initialFocus;
    bool m_shownOnce = false;
    SymbolPalette *m_symbolGrid = nullptr;
    DialogSymbolTarget *m_symbolTarget = nullptr;
    std::optional<richtext::Embed> m_result;
    bool m_closed = false;
};
