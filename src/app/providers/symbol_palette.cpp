#include "providers/symbol_palette.h"

#include "constants/colors.h"
#include "controls/centred_flow_layout.h"
#include "controls/theme.h"
#include "providers/symbol_table.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

SymbolPalette::SymbolPalette(QWidget *parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab stops at the headers and tiles, which the palette scrolls to, not at the palette.
    setFocusPolicy(Qt::NoFocus);
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    for (const SymbolGroup &group : symbolGroups()) {
        auto *header = new QToolButton(content);
        header->setObjectName(QStringLiteral("symbolGroupHeader"));
        // "&" is shown as itself, not taken as a keyboard mnemonic ("Logic & Sets").
        header->setText(QString(group.name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        header->setCheckable(true);
        header->setToolButtonStyle(Qt::ToolButtonTextOnly);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont headerFont = header->font();
        headerFont.setBold(true);
        header->setFont(headerFont);

        auto *body = new QWidget(content);
        body->setObjectName(QStringLiteral("symbolGroupBody"));
        // The tiles flow left to right and wrap to the palette's width, which the editor sets.
        auto *flow = new CentredFlowLayout(body, 4);
        flow->setRowsCentred(false);
        for (const QString &symbol : group.symbols) {
            auto *tile = new QToolButton(body);
            tile->setObjectName(QStringLiteral("symbolTile"));
            tile->setText(symbol);
            QFont tileFont = tile->font();
            tileFont.setPointSize(18);
            tile->setFont(tileFont);
            tile->setStyleSheet(
                QStringLiteral(
                    "QToolButton { border: 1px solid %1; border-radius: %2px; padding: 2px; }")
                    .arg(Colors::disabledFill.name())
                    .arg(Radius::small));
            // Reached by Tab and pressed by Enter; a click leaves the focus where it was, so
            // that the field the symbol goes into keeps it.
            tile->setFocusPolicy(Qt::TabFocus);
            connect(tile, &QToolButton::clicked, this,
                    [this, symbol] { Q_EMIT symbolTapped(symbol); });
            flow->addWidget(tile);
        }
        body->setVisible(false);
        connect(header, &QToolButton::toggled, body, [body](bool open) { body->setVisible(open); });
        column->addWidget(header);
        column->addWidget(body);
    }
    column->addStretch(1);
    setWidget(content);
}

QSize SymbolPalette::minimumSizeHint() const
{
    const QSize own = QScrollArea::minimumSizeHint();
    const int content = widget() ? widget()->minimumSizeHint().width() : 0;
    return {
        std::max(own.width(), content + verticalScrollBar()->sizeHint().width() + 2 * frameWidth()),
        own.height()};
}

void insertSymbol(richtext::Controller &controller, richtext::FocusNode *focusNode,
                  const QString &symbol)
{
    const int base = controller.selection().base;
    controller.replaceText(base, 0, symbol,
                           richtext::Selection::collapsed(base + int(symbol.size())));
    if (focusNode) {
        focusNode->requestFocus();
    }
}

DialogSymbolTarget::DialogSymbolTarget(QObject *parent)
    : QObject(parent)
{}

void DialogSymbolTarget::watch(QLineEdit *field)
{
    field->installEventFilter(this);
    if (field->hasFocus()) {
        m_remembered = field;
    }
}

bool DialogSymbolTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto *field = qobject_cast<QLineEdit *>(watched)) {
            m_remembered = field;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DialogSymbolTarget::insertSym(const QString &symbol)
{
    QLineEdit *field = m_remembered;
    if (!field) {
        return;
    }
    const QString text = field->text();
    // A selection that no longer fits the text (the field was emptied meanwhile) is
    // clamped, so the tap never fails nor damages the field.
    int start = field->cursorPosition();
    int end = start;
    if (field->hasSelectedText()) {
        start = field->selectionStart();
        end = start + int(field->selectedText().size());
    }
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, start, int(text.size()));
    QString updated = text;
    updated.replace(start, end - start, symbol);
    field->setText(updated);
    field->setCursorPosition(start + int(symbol.size()));
}
