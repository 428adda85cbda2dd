#include "large_screens/taking_tests/countdown_display.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/icons.h"
#include "controls/keyboard_focus.h"
#include "providers/exam_deadline.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono;

namespace {

constexpr int digitSize = 22;
constexpr int unitSize = 10;
// Space on either side of the colons.
constexpr int groupGap = 5;

QLabel *whiteLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colors::white);
    label->setPalette(pal);
    return label;
}

} // namespace

CountdownDisplay::CountdownDisplay(const ExamDeadline *deadline, Style style, QWidget *parent)
    : QWidget(parent)
    , m_deadline(deadline)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(groupGap);
    const QStringList units{tr("Hours"), tr("Minutes"), tr("Seconds")};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            auto *colon = whiteLabel(QStringLiteral(":"), appFont(digitSize, QFont::Bold), this);
            row->addWidget(colon, 0, style == Style::Labelled ? Qt::AlignTop : Qt::AlignVCenter);
        }
        QLabel *digits = whiteLabel(QString(), appFont(digitSize, QFont::Bold), this);
        m_digits.append(digits);
        if (style == Style::Plain) {
            row->addWidget(digits);
            continue;
        }
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(digits);
        column->addWidget(whiteLabel(units[i], appFont(unitSize), this));
        row->addLayout(column);
    }
    if (deadline) {
        connect(deadline, &ExamDeadline::tick, this, &CountdownDisplay::refresh);
        connect(deadline, &ExamDeadline::ended, this, &CountdownDisplay::refresh);
    }
    refresh();
}

QStringList CountdownDisplay::groups(microseconds left)
{
    const qint64 total = ceil<seconds>(std::max(left, microseconds(0))).count();
    const auto twoDigits = [](qint64 value) {
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return {twoDigits(total / 3600), twoDigits(total / 60 % 60), twoDigits(total % 60)};
}

QString CountdownDisplay::text() const
{
    QStringList shown;
    for (const QLabel *digits : m_digits) {
        shown << digits->text();
    }
    return shown.join(QLatin1Char(':'));
}

void CountdownDisplay::refresh()
{
    const QStringList texts = groups(m_deadline ? m_deadline->remaining() : microseconds(0));
    for (int i = 0; i < 3; ++i) {
        m_digits[i]->setText(texts[i]);
    }
}

CountdownToggle::CountdownToggle(const ExamDeadline *deadline, CountdownDisplay::Style style,
                                 const QString &hideTip, const QString &showTip, QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    // One Tab stop, pressed by Space or Enter as by a click.
    setFocusPolicy(Qt::TabFocus);
    markFocusRing(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_display = new CountdownDisplay(deadline, style, this);
    m_display->setToolTip(hideTip);
    layout->addWidget(m_display);
    m_timerOff = new QToolButton(this);
    m_timerOff->setAutoRaise(true);
    m_timerOff->setIcon(makeIcon(IconKind::TimerOff, Colors::white, 28));
    m_timerOff->setIconSize(QSize(28, 28));
    m_timerOff->setToolTip(showTip);
    m_timerOff->setFocusPolicy(Qt::NoFocus);
    m_timerOff->hide();
    connect(m_timerOff, &QToolButton::clicked, this, [this] { setCountdownShown(true); });
    layout->addWidget(m_timerOff);
}

void CountdownToggle::setCountdownShown(bool shown)
{
    if (shown == m_shown) {
        return;
    }
    m_shown = shown;
    m_display->setVisible(shown);
    m_timerOff->setVisible(!shown);
    Q_EMIT countdownShownChanged(shown);
}

void CountdownToggle::keyPressEvent(QKeyEvent *event)
{
    if (isPressKey(event)) {
        event->accept();
        setCountdownShown(!m_shown);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CountdownToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        setCountdownShown(!m_shown);
    }
    QWidget::mouseReleaseEvent(event);
}
