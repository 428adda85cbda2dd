#include "large_screens/taking_tests/blur_overlay.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/icons.h"
#include "controls/theme.h"
#include "providers/exam_deadline.h"

#include "ui/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

using namespace std::chrono;

namespace {

constexpr double blurSigma = 10;
// The page is blurred at a quarter of its size and drawn scaled up: the same look at a
// sixteenth of the work.
constexpr int blurScale = 4;
const QColor cardColour(0xB7, 0x1C, 0x1C);
const QColor dimColour(0, 0, 0, 222); // black at 87 %

// Widths of three box blurs whose sequence approximates a Gaussian of sigma.
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double lowerCount =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(lowerCount));
    std::array<int, 3> widths{};
    for (int i = 0; i < n; ++i) {
        widths[std::size_t(i)] = i < m ? lower : upper;
    }
    return widths;
}

// One box blur of radius r along lines of `length` pixels, `stride` pixels apart within a line;
// the edges are extended.
void boxLine(const QRgb *in, QRgb *out, int length, qsizetype stride, int r)
{
    const auto at = [&](int i) {
        return in[qsizetype(std::clamp(i, 0, length - 1)) * stride];
    };
    int a = 0, red = 0, green = 0, blue = 0;
    for (int i = -r; i <= r; ++i) {
        const QRgb px = at(i);
        a += qAlpha(px), red += qRed(px), green += qGreen(px), blue += qBlue(px);
    }
    const int width = 2 * r + 1;
    for (int x = 0; x < length; ++x) {
        out[qsizetype(x) * stride] = qRgba(red / width, green / width, blue / width, a / width);
        const QRgb leaving = at(x - r);
        const QRgb entering = at(x + r + 1);
        a += qAlpha(entering) - qAlpha(leaving);
        red += qRed(entering) - qRed(leaving);
        green += qGreen(entering) - qGreen(leaving);
        blue += qBlue(entering) - qBlue(leaving);
    }
}

void boxBlur(QImage &image, QImage &scratch, int r)
{
    const int w = image.width();
    const int h = image.height();
    for (int y = 0; y < h; ++y) {
        boxLine(reinterpret_cast<const QRgb *>(image.constScanLine(y)),
                reinterpret_cast<QRgb *>(scratch.scanLine(y)), w, 1, r);
    }
    const qsizetype stride = scratch.bytesPerLine() / qsizetype(sizeof(QRgb));
    const auto *in = reinterpret_cast<const QRgb *>(scratch.constBits());
    auto *out = reinterpret_cast<QRgb *>(image.bits());
    for (int x = 0; x < w; ++x) {
        boxLine(in + x, out + x, h, stride, r);
    }
}

QLabel *cardLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                             .arg(colour.name(QColor::HexArgb)));
    return label;
}

} // namespace

BlurOverlay::BlurOverlay(QWidget *page, microseconds timeLeft, ExamServices services)
    : QWidget(page ? page->window() : nullptr)
{
    QWidget *window = parentWidget();
    // The window as it looks now, before the overlay covers it.
    if (window && !window->size().isEmpty()) {
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QSize small(std::max(1, shot.width() / blurScale),
                          std::max(1, shot.height() / blurScale));
        m_backdrop = blurred(shot.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                             blurSigma * small.width() / std::max(1, window->width()));
    }

    auto *layout = new QVBoxLayout(this);
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("blurCard"));
    card->setStyleSheet(QStringLiteral("QFrame#blurCard { background: %1; border: 2px solid white;"
                                       " border-radius: %2px; }")
                            .arg(cardColour.name())
                            .arg(Radius::hero));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setPixmap(makeIcon(IconKind::Warning, Qt::white, 64).pixmap(64, 64));
    icon->setAlignment(Qt::AlignCenter);
    setSurface(icon, Surface::Transparent);
    column->addWidget(icon);
    column->addWidget(cardLabel(tr("Window Blurred!"), appFont(24, QFont::Bold), Qt::white, card));
    column->addWidget(
        cardLabel(tr("Click here to restore focus"), appFont(16), Colors::veilText, card));
    m_countdown = cardLabel(QString(), appFont(32, QFont::Bold), Qt::white, card);
    column->addWidget(m_countdown);
    layout->addWidget(card, 0, Qt::AlignCenter);

    m_deadline = new ExamDeadline(timeLeft, services, this);
    connect(m_deadline, &ExamDeadline::tick, this, &BlurOverlay::refreshCountdown);
    connect(m_deadline, &ExamDeadline::ended, this, [this] {
        refreshCountdown();
        Q_EMIT countdownEnded();
    });
    refreshCountdown();

    setCursor(Qt::PointingHandCursor);
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    // A dialog opened later goes on top of the navigator's stack: the overlay goes above it again.
    if (Navigator *navigator = page ? Navigator::of(page) : nullptr) {
        connect(navigator, &Navigator::stackChanged, this, &BlurOverlay::keepInFront);
    }
    raise();
    show();
}

BlurOverlay::~BlurOverlay()
{
    qApp->removeEventFilter(this);
}

QString BlurOverlay::countdownText() const
{
    return m_countdown->text();
}

QString BlurOverlay::countdownText(microseconds left)
{
    // Truncated: with 6.2 s left it reads 6, and from the moment 7 s are left it reads 6 (an
    // instant later they are less than 7).
    const qint64 whole = ceil<seconds>(std::max(left, microseconds(0))).count() - 1;
    return tr("Auto-submitting in %1s").arg(std::max<qint64>(whole, 0));
}

QImage BlurOverlay::blurred(const QImage &picture, double sigma)
{
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || sigma <= 0) {
        return image;
    }
    QImage scratch(image.size(), QImage::Format_ARGB32);
    for (const int width : boxWidths(sigma)) {
        boxBlur(image, scratch, (width - 1) / 2);
    }
    return image;
}

void BlurOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_backdrop.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_backdrop);
    }
    painter.fillRect(rect(), dimColour);
}

void BlurOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT focusRequested();
}

void BlurOverlay::showEvent(QShowEvent *event)
{
    // While shown, no key reaches any widget of the application: not the page beneath, its
    // dialogs, pop-ups or shortcuts.
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void BlurOverlay::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool BlurOverlay::swallowsKeys(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted: the key is not taken for a shortcut, and its press then comes here too.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool BlurOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (isVisible() && swallowsKeys(event)) {
        return true;
    }
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // Whatever the window is given later stays beneath the overlay.
            QMetaObject::invokeMethod(this, &BlurOverlay::keepInFront, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BlurOverlay::keepInFront()
{
    raise();
}

void BlurOverlay::refreshCountdown()
{
    m_countdown->setText(countdownText(m_deadline->remaining()));
}
