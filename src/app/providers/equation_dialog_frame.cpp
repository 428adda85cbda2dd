/*
 * Builds the common shell of the equation dialogs and the line edits they fill. The constructor
 * lays out title, body and actions; a derived dialog then adds its content to the body and
 * supplies reset() and embedToInsert(), which the buttons call. The first show settles the Tab
 * order and the initial focus, since the derived dialog's fields exist by then. Cancel and Insert
 * both end in closeWith(), which stores the result, emits finished() and takes the dialog off its
 * navigator.
 */
#include "providers/equation_dialog_frame.h"

#include "controls/dialog_card.h"
#include "providers/symbol_palette.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kCompactMinimumWidth = 48;
constexpr int kCompactPadding = 16;

} // namespace

EquationField::EquationField(const QString &objectName, QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(objectName);
    // A compact field grows with its text, so the grid's column follows its widest cell.
    connect(this, &QLineEdit::textChanged, this, [this] {
        // A normal field's size hint doesn't depend on its text, so only a compact one has to make
        // the layout ask again.
        if (m_compact) {
            updateGeometry();
        }
    });
}

void EquationField::setCompact(bool compact)
{
    // Set before updateGeometry(), because both size hints branch on this flag.
    m_compact = compact;
    setFrame(!compact);
    setAlignment(compact ? Qt::AlignCenter : Qt::AlignLeft);
    updateGeometry();
}

QVariant EquationField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Answers this one query from m_enterKeyType; the base class handles the rest, such as cursor
    // position and surrounding text.
    if (query == Qt::ImEnterKeyType) {
        return int(m_enterKeyType);
    }
    return QLineEdit::inputMethodQuery(query);
}

QSize EquationField::sizeHint() const
{
    if (!m_compact) {
        return QLineEdit::sizeHint();
    }
    const int textWidth = fontMetrics().horizontalAdvance(text());
    // The padding leaves room around the text, and the minimum keeps an empty cell clickable. A
    // text 20 pixels wide gives 36, raised to 48; one 50 pixels wide gives 66.
    return {std::max(kCompactMinimumWidth, textWidth + kCompactPadding),
            QLineEdit::sizeHint().height()};
}

QSize EquationField::minimumSizeHint() const
{
    // Returning the full hint as the minimum keeps a layout from squeezing a compact cell below
    // the width of its text.
    return m_compact ? sizeHint() : QLineEdit::minimumSizeHint();
}

EquationDialog::EquationDialog(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    applyDialogFrame(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(12);

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);

    m_body = new QVBoxLayout;
    m_body->setSpacing(8);
    // The stretch of 1 hands spare height to the body, so the title and the button row keep their
    // own heights.
    layout->addLayout(m_body, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *resetButton = new QPushButton(QStringLiteral("Reset"), this);
    resetButton->setObjectName(QStringLiteral("reset"));
    resetButton->setFlat(true);
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setFlat(true);
    auto *insertButton = new QPushButton(QStringLiteral("Insert"), this);
    insertButton->setObjectName(QStringLiteral("insert"));
    actions->addWidget(resetButton);
    actions->addWidget(cancelButton);
    actions->addWidget(insertButton);
    layout->addLayout(actions);
    // This order is also the Tab order that moveActionsToEndOfTabOrder() gives the buttons.
    m_actions = {resetButton, cancelButton, insertButton};

    // reset() is pure virtual here; the lambda calls it at click time, when the derived dialog is
    // fully built.
    connect(resetButton, &QPushButton::clicked, this, [this] { reset(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { closeWith(std::nullopt); });
    connect(insertButton, &QPushButton::clicked, this, &EquationDialog::insert);
}

EquationDialog::~EquationDialog() = default;

EquationField *EquationDialog::addLabelledField(QVBoxLayout *layout, const QString &objectName,
                                                const QString &label)
{
    auto *caption = new QLabel(label, this);
    caption->setObjectName(objectName + QStringLiteral("Label"));
    auto *field = new EquationField(objectName, this);
    field->setAccessibleName(label);
    caption->setBuddy(field);
    // A field is watched only if the symbol target exists already, so addSymbolGridBeside() has to
    // run before the fields are added.
    if (m_symbolTarget) {
        m_symbolTarget->watch(field);
    }
    layout->addWidget(caption);
    layout->addWidget(field);
    return field;
}

QVBoxLayout *EquationDialog::addSymbolGridBeside(int fieldsShare)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    m_symbolTarget = new DialogSymbolTarget(this);
    m_symbolGrid = new SymbolPalette(this);
    m_symbolGrid->setObjectName(QStringLiteral("symbolGrid"));
    // A tap on the grid leaves the focus, and with it the field's selection, where it is: a
    // click gives the focus to the grid, which passes it on to the widget that has it already.
    m_symbolGrid->setFocusPolicy(Qt::ClickFocus);
    // Keeps the grid's focus proxy on whichever dialog widget has the focus. The grid and its
    // children are left out, so it never becomes its own proxy; focus moving outside the dialog,
    // or to nothing, clears the proxy. Using the grid as context ends the connection along with
    // it.
    connect(qApp, &QApplication::focusChanged, m_symbolGrid, [this](QWidget *, QWidget *now) {
        const bool inDialog =
            now && isAncestorOf(now) && now != m_symbolGrid && !m_symbolGrid->isAncestorOf(now);
        m_symbolGrid->setFocusProxy(inDialog ? now : nullptr);
    });
    connect(m_symbolGrid, &SymbolPalette::symbolTapped, m_symbolTarget,
            &DialogSymbolTarget::insertSym);
    row->addWidget(m_symbolGrid, 1);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(6);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    fields->addWidget(divider);
    row->addLayout(fields, fieldsShare);
    m_body->addLayout(row, 1);
    return fields;
}

void EquationDialog::moveActionsToEndOfTabOrder()
{
    // Each pass moves one action behind the widget that is last at that moment, so the actions end
    // up in list order. From Reset, Cancel, Insert, A, B the passes give Cancel, Insert, A, B,
    // Reset, then Insert, A, B, Reset, Cancel, then A, B, Reset, Cancel, Insert.
    for (QWidget *action : std::as_const(m_actions)) {
        // The last of the dialog's own widgets in the chain: they follow the dialog there.
        QWidget *last = this;
        for (QWidget *w = nextInFocusChain(); w != this && isAncestorOf(w);
             w = w->nextInFocusChain()) {
            last = w;
        }
        // An action that is already last stays put; it can't be ordered after itself.
        if (last != action) {
            setTabOrder(last, action);
        }
    }
}

void EquationDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A later show, for instance after being hidden, must not pull the focus away from the field
    // the user was in.
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    // The actions were made before the dialog's own fields; Tab reaches them last.
    moveActionsToEndOfTabOrder();
    if (m_initialFocus) {
        m_initialFocus->setFocus(Qt::PopupFocusReason);
    }
}

void EquationDialog::insert()
{
    // An empty optional from embedToInsert() still closes the dialog, with the same result as
    // Cancel.
    closeWith(embedToInsert());
}

void EquationDialog::closeWith(std::optional<richtext::Embed> result)
{
    // The flag is set before finished() is emitted, so a slot that triggers another close returns
    // here and can't replace the result or emit twice.
    if (m_closed) {
        return;
    }
    m_closed = true;
    // Stored before the signal, because the opener reads result() inside its finished() handler
    // and inserts the embed there.
    m_result = std::move(result);
    Q_EMIT finished();
    // Comes last, so receivers of finished() still find the dialog on its navigator. Without a
    // navigator the signal is all that happens, and the widget stays where it is.
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}
