#pragma once

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QScrollArea>

namespace richtext {
class Controller;
class FocusNode;
} // namespace richtext

// The symbol table as a vertically scrolling list of expandable groups (all closed at
// first, each opened and closed on its own) whose tiles report a tap with their symbol.
// Used as the editor palette and as the grid of the fraction and root dialogs.
class SymbolPalette final : public QScrollArea
{
    Q_OBJECT

public:
    explicit SymbolPalette(QWidget *parent = nullptr);

    // Never narrower than its widest header or tile beside the scroll bar: the tiles wrap, and
    // nothing is cut at the side, where the palette does not scroll.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void symbolTapped(const QString &symbol);
};

// The editor palette's insertion: puts symbol as plain text at the selection's base (a
// selected range stays), places the caret right behind it and gives the field the focus.
void insertSymbol(richtext::Controller &controller, richtext::FocusNode *focusNode,
                  const QString &symbol);

// The dialog grid's target: the dialog field that last gained the keyboard focus (none at
// first). A tap replaces that field's selection with the symbol and leaves the focus alone.
class DialogSymbolTarget final : public QObject
{
    Q_OBJECT

public:
    explicit DialogSymbolTarget(QObject *parent = nullptr);

    // Makes field the target whenever it gains the focus.
    void watch(QLineEdit *field);
    void insertSym(const QString &symbol);
    QLineEdit *remembered() const { return m_remembered; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QLineEdit> m_remembered;
};
