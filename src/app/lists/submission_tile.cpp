#include "lists/submission_tile.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString rgba(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString chipStyle(const ChipTint &tint)
{
    return QStringLiteral("#scoreChip { background: %1; border: 1px solid %2; color: %3; "
                          "border-radius: %4px; padding: 2px 8px; }")
        .arg(rgba(tint.base, tint.background), rgba(tint.base, tint.border),
             rgba(tint.base, tint.text))
        .arg(Radius::medium);
}

} // namespace

ScoreBand scoreBand(double percentage)
{
    if (percentage >= 70) {
        return ScoreBand::Top;
    }
    return percentage >= 50 ? ScoreBand::Middle : ScoreBand::Bottom;
}

QLabel *tileLabel(const QString &text, QWidget *parent, int size, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(size, bold ? QFont::Bold : QFont::Normal));
    return label;
}

SubmissionTile::SubmissionTile(QVariantMap row, int position, QString markingColumn,
                               SubmissionTileLook look, QWidget *parent)
    : QFrame(parent)
    , m_row(std::move(row))
    , m_position(position)
    , m_markingColumn(std::move(markingColumn))
    , m_dividerStyle(std::move(look.dividerStyle))
{
    setObjectName(look.objectName);
    setStyleSheet(look.styleSheet);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 8, 12, 8);
}

SubmissionTile::~SubmissionTile() = default;

void SubmissionTile::setPosition(int position)
{
    if (m_position != position) {
        m_position = position;
        build();
    }
}

void SubmissionTile::setExpanded(bool expanded)
{
    m_expanded = expanded;
    build();
}

QStringList SubmissionTile::bodyLines() const
{
    QStringList lines;
    if (m_expanded && m_content) {
        for (const QLabel *label : m_content->findChildren<QLabel *>(QStringLiteral("bodyLine"))) {
            lines << label->text();
        }
    }
    return lines;
}

void SubmissionTile::updateScore(double finalScore)
{
    const QVariant held = m_row.value(m_markingColumn);
    QVariantMap marked = held.typeId() == QMetaType::QVariantMap ? held.toMap() : QVariantMap{};
    marked.insert(QStringLiteral("finalScore"), finalScore);
    m_row.insert(m_markingColumn, marked);
    build();
}

void SubmissionTile::addBadges(QHBoxLayout *) {}

QLabel *SubmissionTile::bodyLine(const QString &text, bool bold) const
{
    QLabel *label = tileLabel(text, m_content, 14, bold);
    label->setObjectName(QStringLiteral("bodyLine"));
    return label;
}

QPushButton *SubmissionTile::tileButton(const QString &text, std::optional<QColor> fill) const
{
    auto *button = new QPushButton(text, m_content);
    button->setObjectName(text);
    button->setCursor(Qt::PointingHandCursor);
    if (fill) {
        setFilledButtonLook(button, *fill);
    }
    return button;
}

void SubmissionTile::build()
{
    // Later: the button that asked for this rebuild may be inside the old content.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    m_layout->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    const auto [kind, kindColor] = kindIcon();
    auto *typeIcon = new QLabel(m_content);
    typeIcon->setPixmap(makeIcon(kind, kindColor, 20).pixmap(20, 20));
    header->addWidget(typeIcon);
    QLabel *title = tileLabel(titleText(), m_content, 16, true);
    title->setObjectName(QStringLiteral("tileTitle"));
    header->addWidget(title);
    addBadges(header);
    const QString chip = chipText();
    if (!chip.isEmpty()) {
        QLabel *chipLabel = tileLabel(chip, m_content, 13, true);
        chipLabel->setObjectName(QStringLiteral("scoreChip"));
        chipLabel->setStyleSheet(chipStyle(chipTint()));
        header->addWidget(chipLabel);
    }
    header->addStretch(1);
    addButtons(header);
    auto *expand = new QToolButton(m_content);
    expand->setObjectName(QStringLiteral("expandTile"));
    expand->setAutoRaise(true);
    expand->setIcon(
        makeIcon(m_expanded ? IconKind::ExpandLess : IconKind::ExpandMore, Colors::secondary, 22));
    connect(expand, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    header->addWidget(expand);
    column->addLayout(header);
    QLabel *subtitle = tileLabel(subtitleText(), m_content, 13);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    column->addWidget(subtitle);
    if (!m_expanded) {
        return;
    }

    auto *divider = new QFrame(m_content);
    divider->setFrameShape(QFrame::HLine);
    if (!m_dividerStyle.isEmpty()) {
        divider->setStyleSheet(m_dividerStyle);
    }
    column->addWidget(divider);
    addBody(column);
}
