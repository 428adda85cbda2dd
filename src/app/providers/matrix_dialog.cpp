#include "providers/matrix_dialog.h"

#include "constants/colors.h"
#include "controls/theme.h"
#include "providers/grid_limits.h"
#include "providers/latex_conversion.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

QStringList resizeMatrixCells(const QStringList &cells, int oldCols, int rows, int cols)
{
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    oldCols = std::max(oldCols, 1);
    const int oldRows = int(cells.size()) / oldCols;
    QStringList resized;
    resized.reserve(rows * cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            resized.append(r < oldRows && c < oldCols ? cells.at(r * oldCols + c) : QString());
        }
    }
    return resized;
}

MatrixData matrixFromCells(int rows, int cols, const QStringList &cells)
{
    MatrixData data;
    data.rows = rows;
    data.cols = cols;
    for (int i = 0; i < rows * cols; ++i) {
        // A missing cell counts as empty, so the entries always match rows × cols.
        QString text = i < cells.size() ? cells.at(i).trimmed() : QString();
        if (text.isEmpty()) {
            text = QStringLiteral("0");
        }
        data.entries.append(convertToLatex(text));
    }
    return data;
}

MatrixDialog::MatrixDialog(QWidget *parent)
    : EquationDialog(QStringLiteral("Insert Matrix/Vector"), parent)
{
    setObjectName(QStringLiteral("MatrixDialog"));

    auto *steppers = new QHBoxLayout;
    steppers->addStretch();
    auto addStepper = [this, steppers](const QString &label, const QString &name,
                                       QToolButton *&minus, QLabel *&count, QToolButton *&plus) {
        steppers->addWidget(new QLabel(label, this));
        minus = new QToolButton(this);
        minus->setObjectName(name + QStringLiteral("Minus"));
        minus->setText(QStringLiteral("\u2212"));
        count = new QLabel(this);
        count->setObjectName(name + QStringLiteral("Count"));
        count->setAlignment(Qt::AlignCenter);
        count->setMinimumWidth(28);
        plus = new QToolButton(this);
        plus->setObjectName(name + QStringLiteral("Plus"));
        plus->setText(QStringLiteral("+"));
        steppers->addWidget(minus);
        steppers->addWidget(count);
        steppers->addWidget(plus);
    };
    addStepper(QStringLiteral("Rows:"), QStringLiteral("rows"), m_rowsMinus, m_rowsCount,
               m_rowsPlus);
    steppers->addSpacing(24);
    addStepper(QStringLiteral("Cols:"), QStringLiteral("cols"), m_colsMinus, m_colsCount,
               m_colsPlus);
    steppers->addStretch();
    body()->addLayout(steppers);
    // Larger matrices would only ever draw as an error: the plus buttons stop at the limits.
    m_limitHint = new QLabel(QStringLiteral("A matrix has ") + gridLimitsText() + u'.', this);
    m_limitHint->setObjectName(QStringLiteral("limitHint"));
    m_limitHint->setAlignment(Qt::AlignCenter);
    setTone(m_limitHint, Tone::Accent);
    m_limitHint->hide();
    body()->addWidget(m_limitHint);
    connect(m_rowsMinus, &QToolButton::clicked, this, [this] { updateGrid(m_rows - 1, m_cols); });
    connect(m_rowsPlus, &QToolButton::clicked, this, [this] { updateGrid(m_rows + 1, m_cols); });
    connect(m_colsMinus, &QToolButton::clicked, this, [this] { updateGrid(m_rows, m_cols - 1); });
    connect(m_colsPlus, &QToolButton::clicked, this, [this] { updateGrid(m_rows, m_cols + 1); });

    // The grid: compact borderless cells, one pixel apart over the border colour, so that the
    // table shows thin lines around and between them.
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("matrixGrid"));
    m_grid->setAutoFillBackground(true);
    QPalette gridPalette = m_grid->palette();
    gridPalette.setColor(QPalette::Window, Colors::extra);
    m_grid->setPalette(gridPalette);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(1, 1, 1, 1);
    m_gridLayout->setSpacing(1);
    m_gridLayout->setSizeConstraint(QLayout::SetFixedSize);
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->addWidget(m_grid, 0, Qt::AlignHCenter | Qt::AlignTop);
    holderLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(holder);
    body()->addWidget(scroll, 1);

    initGrid(2, 2, false);
    refreshSteppers();
    setInitialFocus(m_cells.front());
}

MatrixDialog::~MatrixDialog() = default;

QSize MatrixDialog::sizeHint() const
{
    return QWidget::sizeHint().expandedTo(QSize(480, 360));
}

EquationField *MatrixDialog::cell(int row, int col) const
{
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) {
        return nullptr;
    }
    return m_cells[std::size_t(row * m_cols + col)];
}

QStringList MatrixDialog::cellTexts() const
{
    QStringList texts;
    texts.reserve(qsizetype(m_cells.size()));
    for (const EquationField *field : m_cells) {
        texts.append(field->text());
    }
    return texts;
}

void MatrixDialog::initGrid(int rows, int cols, bool preserve)
{
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    const QStringList texts =
        preserve ? resizeMatrixCells(cellTexts(), m_cols, rows, cols) : QStringList();
    for (EquationField *field : m_cells) {
        delete field;
    }
    m_cells.clear();
    m_rows = rows;
    m_cols = cols;
    const int count = rows * cols;
    m_cells.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto *field =
            new EquationField(QStringLiteral("cell_%1_%2").arg(i / cols).arg(i % cols), m_grid);
        field->setCompact(true);
        field->setEnterKeyType(i == count - 1 ? Qt::EnterKeyDone : Qt::EnterKeyNext);
        if (preserve) {
            field->setText(texts.at(i));
        }
        connect(field, &QLineEdit::returnPressed, this, [this, i] { focusNext(i); });
        m_gridLayout->addWidget(field, i / cols, i % cols);
        // Shown at once, so that it can take the focus right away.
        if (m_grid->isVisible()) {
            field->show();
        }
        m_cells.push_back(field);
    }
    moveActionsToEndOfTabOrder();
}

void MatrixDialog::updateGrid(int rows, int cols)
{
    if (rows < 1 || cols < 1 || rows > maxGridRows || cols > maxGridCols) {
        return;
    }
    initGrid(rows, cols, true);
    refreshSteppers();
    focusTopLeft();
}

void MatrixDialog::reset()
{
    initGrid(2, 2, false);
    refreshSteppers();
    focusTopLeft();
}

void MatrixDialog::focusNext(int index)
{
    const int next = (index + 1) % int(m_cells.size());
    m_cells[std::size_t(next)]->setFocus(Qt::TabFocusReason);
}

void MatrixDialog::focusTopLeft()
{
    m_cells.front()->setFocus(Qt::OtherFocusReason);
}

void MatrixDialog::refreshSteppers()
{
    m_rowsCount->setText(QString::number(m_rows));
    m_colsCount->setText(QString::number(m_cols));
    m_rowsMinus->setEnabled(m_rows > 1);
    m_colsMinus->setEnabled(m_cols > 1);
    m_rowsPlus->setEnabled(m_rows < maxGridRows);
    m_colsPlus->setEnabled(m_cols < maxGridCols);
    m_limitHint->setVisible(m_rows >= maxGridRows || m_cols >= maxGridCols);
}

std::optional<richtext::Embed> MatrixDialog::embedToInsert() const
{
    const MatrixData data = matrixFromCells(m_rows, m_cols, cellTexts());
    return CustomBlockEmbed(kMatrixEmbed, data.toJsonText());
}
