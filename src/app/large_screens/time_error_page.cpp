/*
 * Blocks the app with a message until the device clock passes a new check. A click on the button
 * starts a coroutine that marks the page busy, fetches the time, asks the guard for its verdict
 * and then either removes the page's route or explains in a snack bar why the page stays. The busy
 * flag, the button and the spinner change together in setBusy(), and the flag keeps a second check
 * from starting during the first.
 */
#include "large_screens/time_error_page.h"

#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "services/time_integrity_guard.h"
#include "services/trusted_time.h"

#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTimeErrorPage, "tundro.timeerrorpage")

namespace {

// A warning sign: a rounded triangle with an exclamation mark.
class WarningIcon final : public QWidget
{
public:
    explicit WarningIcon(const QColor &color, int size, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const qreal h = height();
        QPainterPath triangle;
        // The coordinates are shares of the widget's size, so the sign scales with it. At 64
        // pixels the tip lies at (32, 5.12) and the base runs from x 2.56 to 61.44 at y 57.6.
        triangle.moveTo(w / 2, h * 0.08);
        triangle.lineTo(w * 0.96, h * 0.9);
        triangle.lineTo(w * 0.04, h * 0.9);
        triangle.closeSubpath();
        // The outline has the fill's colour and serves to round the corners through its joins; at
        // 64 pixels it is 3.84 wide.
        painter.setPen(QPen(m_color, w * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(m_color);
        painter.drawPath(triangle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colors::white);
        painter.drawRoundedRect(QRectF(w * 0.46, h * 0.35, w * 0.08, h * 0.3), w * 0.03, w * 0.03);
        painter.drawEllipse(QPointF(w / 2, h * 0.75), w * 0.05, w * 0.05);
    }

private:
    QColor m_color;
};

} // namespace

TimeErrorPage::TimeErrorPage(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(20);

    auto *icon = new WarningIcon(Colors::accent, 64, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *message = new QLabel(QStringLiteral("Your device time appears to be incorrect. Please "
                                              "correct it to continue using the app."),
                               this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    message->setMaximumWidth(600);
    QFont font = message->font();
    font.setPixelSize(18);
    message->setFont(font);
    column->addWidget(message, 0, Qt::AlignHCenter);

    m_doneButton = new QPushButton(QStringLiteral("Done"), this);
    m_doneButton->setMinimumSize(120, 40);
    auto *buttonLayout = new QHBoxLayout(m_doneButton);
    // The spinner sits in a layout inside the button, so it appears in the place of the text.
    buttonLayout->setContentsMargins(12, 8, 12, 8);
    m_spinner = new QProgressBar(m_doneButton);
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setFixedHeight(8);
    m_spinner->hide();
    buttonLayout->addWidget(m_spinner);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { _checkTime(); });
    column->addWidget(m_doneButton, 0, Qt::AlignHCenter);
}

// The text is emptied while busy because the spinner is drawn over the same area, and the disabled
// button takes no clicks until the check is over.
void TimeErrorPage::setBusy(bool busy)
{
    m_busy = busy;
    m_doneButton->setEnabled(!busy);
    m_doneButton->setText(busy ? QString() : QStringLiteral("Done"));
    m_spinner->setVisible(busy);
}

// The click handler does not wait for this coroutine; it goes on by itself after the fetch, when
// the page may already be gone.
QCoro::Task<> TimeErrorPage::_checkTime()
{
    if (m_busy) {
        co_return;
    }
    // Tells after the wait whether the page still exists. Until that is checked, only local
    // variables and static functions may be used.
    QPointer<TimeErrorPage> self(this);
    setBusy(true);
    // Remembers how the fetch went only to choose the message at the end; a failed fetch does not
    // by itself keep the page open.
    bool fetched = true;
    try {
        co_await TimeIntegrityGuard::init();
    } catch (const std::exception &e) {
        // The last trusted time keeps running on the stopwatch, so the check below still
        // means something; without any the clock counts as valid.
        fetched = false;
        qCWarning(lcTimeErrorPage).noquote() << e.what();
    }
    const bool valid = TimeIntegrityGuard::isTimeValid();
    if (!self) {
        co_return;
    }
    // Stored before the button is enabled again, so that whoever sees the page idle reads the
    // result of the finished check.
    m_clockValid = valid;
    setBusy(false);
    if (valid) {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->removeRoute(this);
        }
        co_return;
    }
    SnackBarHelper::showSnackBar(this, fetched ? QStringLiteral("Date or Time is not correct")
                                               : QStringLiteral("Could not reach a time server. "
                                                                "Check your connection and try "
                                                                "again."));
}
