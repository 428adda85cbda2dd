#include "providers/table_editor_dialog.h"

#include "constants/colors.h"
#include "controls/dialog_card.h"
#include "providers/copied_table.h"
#include "providers/grid_limits.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcTableEditor, "tundro.table_editor")

namespace {

const QString kHint =
    QStringLiteral("Enter a valid number of rows & columns (") + gridLimitsText() + u')';

constexpr int kFontSizes[] = {12, 14, 16, 18, 20, 24, 28};

QIcon alignIcon(TextAlign align, const QColor &color)
{
    QPixmap pixmap(36, 36);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(color, 3));
    const int lengths[] = {26, 16, 26, 16};
    for (int i = 0; i < 4; ++i) {
        const int full = 26;
        const int len = align == TextAlign::Justify ? full : lengths[i];
        int x = 5;
        if (align == TextAlign::Center) {
            x = 5 + (full - len) / 2;
        } else if (align == TextAlign::Right) {
            x = 5 + full - len;
        }
        const int y = 7 + i * 7;
        p.drawLine(x, y, x + len, y);
    }
    return QIcon(pixmap);
}

QIcon copyPasteIcon(bool paste, const QColor &color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3.5));
    if (paste) {
        p.drawRoundedRect(QRectF(10, 9, 28, 33), 3, 3);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(17, 5, 14, 8), 2, 2);
    } else {
        p.drawRoundedRect(QRectF(16, 14, 24, 28), 3, 3);
        p.drawPolyline(QPolygonF({QPointF(8, 34), QPointF(8, 6), QPointF(32, 6)}));
    }
    return QIcon(pixmap);
}

QToolButton *smallButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(18, 18));
    return button;
}

QString buttonStyle(bool active)
{
    return active ? QStringLiteral("QToolButton { color: %1; }").arg(Colors::secondary.name())
                  : QString();
}

TableData defaultTable()
{
    TableData table;
    table.rows = 2;
    table.cols = 2;
    table.cells = {QStringList{QString(), QString()}, QStringList{QString(), QString()}};
    table.styles = {QList<CellStyle>{CellStyle{}, CellStyle{}},
                    QList<CellStyle>{CellStyle{}, CellStyle{}}};
    return table;
}

} // namespace

// ---- one cell --------------------------------------------------------------------------------

TableCellEditor::TableCellEditor(const QString &text, const CellStyle &style, QWidget *parent)
    : QWidget(parent)
    , m_style(style)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);

    auto *toolbar = new QWidget(this);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    m_bold = smallButton(QStringLiteral("bold"), toolbar);
    m_bold->setText(QStringLiteral("B"));
    QFont boldFont = m_bold->font();
    boldFont.setBold(true);
    m_bold->setFont(boldFont);
    m_italic = smallButton(QStringLiteral("italic"), toolbar);
    m_italic->setText(QStringLiteral("I"));
    QFont italicFont = m_italic->font();
    italicFont.setItalic(true);
    m_italic->setFont(italicFont);
    m_underline = smallButton(QStringLiteral("underline"), toolbar);
    m_underline->setText(QStringLiteral("U"));
    QFont underlineFont = m_underline->font();
    underlineFont.setUnderline(true);
    m_underline->setFont(underlineFont);
    m_fontSize = smallButton(QStringLiteral("fontSize"), toolbar);
    m_fontSize->setToolTip(QStringLiteral("Font size"));
    m_fontSize->setPopupMode(QToolButton::InstantPopup);
    m_fontSize->setFixedWidth(34);
    auto *menu = new QMenu(m_fontSize);
    for (const int size : kFontSizes) {
        QAction *action = menu->addAction(QString::number(size));
        action->setObjectName(QStringLiteral("fontSize%1").arg(size));
        connect(action, &QAction::triggered, this, [this, size] {
            CellStyle::Changes changes;
            changes.fontSize = double(size);
            setStyle(m_style.copyWith(changes));
        });
    }
    m_fontSize->setMenu(menu);
    for (QToolButton *b : {m_bold, m_italic, m_underline, m_fontSize}) {
        row->addWidget(b);
    }
    const std::pair<const char *, TextAlign> aligns[] = {{"alignLeft", TextAlign::Left},
                                                         {"alignCenter", TextAlign::Center},
                                                         {"alignRight", TextAlign::Right},
                                                         {"alignJustify", TextAlign::Justify}};
    for (const auto &[name, align] : aligns) {
        QToolButton *b = smallButton(QString::fromLatin1(name), toolbar);
        row->addWidget(b);
        m_alignButtons.emplace_back(b, align);
        connect(b, &QToolButton::clicked, this, [this, align = align] {
            CellStyle::Changes changes;
            changes.align = align;
            setStyle(m_style.copyWith(changes));
        });
    }
    row->addStretch();
    connect(m_bold, &QToolButton::clicked, this, [this] {
        CellStyle::Changes changes;
        changes.bold = !m_style.bold;
        setStyle(m_style.copyWith(changes));
    });
    connect(m_italic, &QToolButton::clicked, this, [this] {
        CellStyle::Changes changes;
        changes.italic = !m_style.italic;
        setStyle(m_style.copyWith(changes));
    });
    connect(m_underline, &QToolButton::clicked, this, [this] {
        CellStyle::Changes changes;
        changes.underline = !m_style.underline;
        setStyle(m_style.copyWith(changes));
    });
    column->addWidget(toolbar);

    m_edit = new QTextEdit(this);
    m_edit->setObjectName(QStringLiteral("cellText"));
    m_edit->setAcceptRichText(false);
    m_edit->setFixedHeight(110);
    m_edit->setMinimumWidth(180);
    m_edit->setPlainText(text);
    m_edit->installEventFilter(this);
    column->addWidget(m_edit);
    applyStyleToField();
    refreshToolbar();
}

QString TableCellEditor::text() const
{
    return m_edit->toPlainText();
}

void TableCellEditor::setStyle(const CellStyle &style)
{
    m_style = style;
    applyStyleToField();
    refreshToolbar();
}

void TableCellEditor::applyStyleToField()
{
    QFont font = m_edit->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_style.fontSize))));
    font.setBold(m_style.bold);
    font.setItalic(m_style.italic);
    font.setUnderline(m_style.underline);
    m_edit->document()->setDefaultFont(font);
    QTextOption option = m_edit->document()->defaultTextOption();
    switch (m_style.align) {
    case TextAlign::Center:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case TextAlign::Right:
    case TextAlign::End:
        option.setAlignment(Qt::AlignRight);
        break;
    case TextAlign::Justify:
        option.setAlignment(Qt::AlignJustify);
        break;
    default:
        option.setAlignment(Qt::AlignLeft);
        break;
    }
    m_edit->document()->setDefaultTextOption(option);
}

void TableCellEditor::refreshToolbar()
{
    const QColor normal = palette().color(QPalette::ButtonText);
    m_bold->setStyleSheet(buttonStyle(m_style.bold));
    m_italic->setStyleSheet(buttonStyle(m_style.italic));
    m_underline->setStyleSheet(buttonStyle(m_style.underline));
    m_fontSize->setText(QString::number(m_style.fontSize, 'g', 4));
    for (const auto &[button, align] : m_alignButtons) {
        const bool active = m_style.align == align;
        button->setIcon(alignIcon(align, active ? Colors::secondary : normal));
        button->setProperty("active", active);
    }
    m_bold->setProperty("active", m_style.bold);
    m_italic->setProperty("active", m_style.italic);
    m_underline->setProperty("active", m_style.underline);
}

bool TableCellEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            if (onTab) {
                onTab();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TableCellEditor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(Colors::extra, 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- the dialog -------------------------------------------------------------------------------

TableEditorDialog::TableEditorDialog(const TableData &data, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TableEditorDialog"));
    setupUi();
    // The dialog works on copies: the table it was given stays as it is.
    {
        const QSignalBlocker rowsBlocker(m_rowsField);
        const QSignalBlocker colsBlocker(m_colsField);
        m_rowsField->setText(QString::number(data.rows));
        m_colsField->setText(QString::number(data.cols));
    }
    const int rows = std::clamp(data.rows, 0, maxGridRows);
    const int cols = std::clamp(data.cols, 0, maxGridCols);
    for (int r = 0; r < rows; ++r) {
        std::vector<TableCellEditor *> row;
        for (int c = 0; c < cols; ++c) {
            const bool hasCell = r < data.cells.size() && c < data.cells.at(r).size();
            const bool hasStyle = r < data.styles.size() && c < data.styles.at(r).size();
            row.push_back(makeCell(hasCell ? data.cells.at(r).at(c) : QString(),
                                   hasStyle ? data.styles.at(r).at(c) : CellStyle{}));
        }
        m_cells.push_back(std::move(row));
    }
    relayoutGrid();
    refreshControls();
    // After the first frame the first cell gets the focus.
    QTimer::singleShot(0, this, [this] {
        if (isValid() && !m_cells.empty() && !m_cells.front().empty()) {
            m_cells[0][0]->textEdit()->setFocus();
        }
    });
}

TableEditorDialog::~TableEditorDialog() = default;

void TableEditorDialog::setupUi()
{
    setMaximumSize(900, 560);
    applyDialogFrame(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Insert / Edit Table"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titleRow->addWidget(title);
    titleRow->addStretch();
    const QColor iconColor = palette().color(QPalette::ButtonText);
    auto *copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("copyTable"));
    copy->setToolTip(QStringLiteral("Copy Table"));
    copy->setIcon(copyPasteIcon(false, iconColor));
    copy->setAutoRaise(true);
    auto *paste = new QToolButton(this);
    paste->setObjectName(QStringLiteral("pasteTable"));
    paste->setToolTip(QStringLiteral("Paste Table"));
    paste->setIcon(copyPasteIcon(true, iconColor));
    paste->setAutoRaise(true);
    titleRow->addWidget(copy);
    titleRow->addWidget(paste);
    layout->addLayout(titleRow);
    connect(copy, &QToolButton::clicked, this, &TableEditorDialog::copyTable);
    connect(paste, &QToolButton::clicked, this, &TableEditorDialog::pasteTable);

    auto *dims = new QHBoxLayout;
    dims->addStretch();
    auto addDimension = [this, dims](const QString &label, const QString &name, QLineEdit *&field,
                                     QToolButton *&minus, QToolButton *&plus) {
        dims->addWidget(new QLabel(label, this));
        minus = new QToolButton(this);
        minus->setObjectName(name + QStringLiteral("Minus"));
        minus->setText(QStringLiteral("\u2212"));
        field = new QLineEdit(this);
        field->setObjectName(name + QStringLiteral("Field"));
        field->setFixedWidth(56);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(4);
        plus = new QToolButton(this);
        plus->setObjectName(name + QStringLiteral("Plus"));
        plus->setText(QStringLiteral("+"));
        dims->addWidget(minus);
        dims->addWidget(field);
        dims->addWidget(plus);
        QLineEdit *f = field;
        connect(field, &QLineEdit::textChanged, this, [this, f] { onDimensionEdited(f); });
        connect(minus, &QToolButton::clicked, this, [this, f] { step(f, -1); });
        connect(plus, &QToolButton::clicked, this, [this, f] { step(f, +1); });
    };
    addDimension(QStringLiteral("Rows:"), QStringLiteral("rows"), m_rowsField, m_rowsMinus,
                 m_rowsPlus);
    dims->addSpacing(24);
    addDimension(QStringLiteral("Cols:"), QStringLiteral("cols"), m_colsField, m_colsMinus,
                 m_colsPlus);
    dims->addStretch();
    layout->addLayout(dims);

    m_gridStack = new QStackedWidget(this);
    m_hint = new QLabel(kHint, m_gridStack);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setWordWrap(true);
    m_scroll = new QScrollArea(m_gridStack);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setWidgetResizable(true);
    m_gridWidget = new QWidget;
    m_gridLayout = new QGridLayout(m_gridWidget);
    m_gridLayout->setSpacing(0);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSizeConstraint(QLayout::SetMinimumSize);
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->addWidget(m_gridWidget, 0, Qt::AlignLeft | Qt::AlignTop);
    holderLayout->addStretch();
    m_scroll->setWidget(holder);
    m_gridStack->addWidget(m_hint);
    m_gridStack->addWidget(m_scroll);
    layout->addWidget(m_gridStack, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setFlat(true);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    actions->addWidget(cancel);
    actions->addWidget(m_ok);
    layout->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { closeWith(std::nullopt); });
    connect(m_ok, &QPushButton::clicked, this, &TableEditorDialog::submit);
}

QSize TableEditorDialog::sizeHint() const
{
    return {900, 560};
}

std::optional<int> TableEditorDialog::typedRows() const
{
    bool ok = false;
    const int value = m_rowsField->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> TableEditorDialog::typedCols() const
{
    bool ok = false;
    const int value = m_colsField->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool TableEditorDialog::isValid() const
{
    const auto rows = typedRows();
    const auto cols = typedCols();
    return rows && cols && *rows >= 1 && *cols >= 1 && *rows <= maxGridRows && *cols <= maxGridCols;
}

TableCellEditor *TableEditorDialog::cell(int row, int col) const
{
    if (row < 0 || row >= gridRows() || col < 0 || col >= gridCols()) {
        return nullptr;
    }
    return m_cells[size_t(row)][size_t(col)];
}

void TableEditorDialog::onDimensionEdited(QLineEdit *field)
{
    // Digits only: anything else typed or pasted is dropped.
    QString digits = field->text();
    digits.removeIf([](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); });
    if (digits != field->text()) {
        field->setText(digits); // comes back here with the clean text
        return;
    }
    updateGrid();
}

void TableEditorDialog::step(QLineEdit *field, int delta)
{
    bool ok = false;
    const int value = field->text().toInt(&ok);
    const int next = (ok ? value : 0) + delta;
    field->setText(QString::number(std::max(next, 0)));
}

void TableEditorDialog::updateGrid()
{
    if (!isValid()) {
        refreshControls();
        return;
    }
    const size_t rows = size_t(*typedRows());
    const size_t cols = size_t(*typedCols());
    while (m_cells.size() < rows) {
        std::vector<TableCellEditor *> row;
        for (size_t c = 0; c < cols; ++c) {
            row.push_back(makeCell(QString(), CellStyle{}));
        }
        m_cells.push_back(std::move(row));
    }
    while (m_cells.size() > rows) {
        for (TableCellEditor *cell : m_cells.back()) {
            delete cell;
        }
        m_cells.pop_back();
    }
    for (auto &row : m_cells) {
        while (row.size() < cols) {
            row.push_back(makeCell(QString(), CellStyle{}));
        }
        while (row.size() > cols) {
            delete row.back();
            row.pop_back();
        }
    }
    relayoutGrid();
    refreshControls();
}

void TableEditorDialog::relayoutGrid()
{
    while (m_gridLayout->count() > 0) {
        delete m_gridLayout->takeAt(0);
    }
    for (size_t r = 0; r < m_cells.size(); ++r) {
        for (size_t c = 0; c < m_cells[r].size(); ++c) {
            TableCellEditor *cell = m_cells[r][c];
            cell->setObjectName(QStringLiteral("cell_%1_%2").arg(r).arg(c));
            m_gridLayout->addWidget(cell, int(r), int(c));
            const int row = int(r);
            const int col = int(c);
            cell->onTab = [this, row, col] {
                focusNext(row, col);
            };
        }
    }
}

void TableEditorDialog::refreshControls()
{
    const bool valid = isValid();
    m_gridStack->setCurrentWidget(valid ? static_cast<QWidget *>(m_scroll) : m_hint);
    m_ok->setEnabled(valid);
    const auto rows = typedRows();
    const auto cols = typedCols();
    m_rowsMinus->setEnabled(rows && *rows >= 2);
    m_colsMinus->setEnabled(cols && *cols >= 2);
    m_rowsPlus->setEnabled(!rows || *rows < maxGridRows);
    m_colsPlus->setEnabled(!cols || *cols < maxGridCols);
}

void TableEditorDialog::focusNext(int row, int col)
{
    const int cols = gridCols();
    const int count = gridRows() * cols;
    if (count == 0) {
        return;
    }
    const int next = (row * cols + col + 1) % count;
    m_cells[size_t(next / cols)][size_t(next % cols)]->textEdit()->setFocus(Qt::TabFocusReason);
}

TableCellEditor *TableEditorDialog::makeCell(const QString &text, const CellStyle &style)
{
    return new TableCellEditor(text, style, m_gridWidget);
}

TableData TableEditorDialog::currentTable() const
{
    TableData table;
    table.rows = gridRows();
    table.cols = gridCols();
    for (const auto &row : m_cells) {
        QStringList texts;
        QList<CellStyle> styles;
        for (const TableCellEditor *cell : row) {
            texts << cell->text();
            styles << cell->style();
        }
        table.cells << texts;
        table.styles << styles;
    }
    return table;
}

void TableEditorDialog::copyTable()
{
    if (!isValid()) {
        return;
    }
    copiedTable() = currentTable();
    if (SnackBarHost *host = SnackBarHost::of(this)) {
        SnackBar bar;
        bar.message = QStringLiteral("Table copied!");
        bar.duration = std::chrono::milliseconds(4000);
        host->showSnackBar(bar);
    }
}

void TableEditorDialog::pasteTable()
{
    if (copiedTable()) {
        closeWith(*copiedTable());
    }
}

void TableEditorDialog::submit()
{
    if (!isValid()) {
        return;
    }
    closeWith(currentTable());
}

void TableEditorDialog::closeWith(std::optional<TableData> result)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    m_result = std::move(result);
    Q_EMIT finished();
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

QCoro::Task<std::optional<TableData>> showTableEditorDialog(QWidget *context,
                                                            std::optional<TableData> initialData)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        qCWarning(lcTableEditor) << "no navigator to show the table editor in";
        co_return std::nullopt;
    }
    auto *dialog = new TableEditorDialog(initialData.value_or(defaultTable()));
    auto result = std::make_shared<std::optional<TableData>>();
    QObject::connect(dialog, &TableEditorDialog::finished, dialog,
                     [dialog, result] { *result = dialog->result(); });
    co_await navigator->showDialog(dialog, DialogOptions{});
    co_return *result;
}
