/*
 * Builds the page shown in place of missing content, together with two layout helpers that it
 * shares with other pages. The short constructor delegates to the full one with a default line and
 * button and an empty callback; the full one stacks bar, icon, line, detail and button in the
 * column from makePageColumn(). Title, line and detail are not stored separately: the getters read
 * them back from the widgets that show them.
 */
#include "controls/empty_state_page.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/close_action.h"
#include "controls/icons.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AppBar *makeStatusAppBar(const QString &title, QWidget *parent)
{
    auto *bar = new AppBar(title, parent);
    bar->setTitleCentered(true);
    bar->addAction(new TopBarStatus(bar));
    return bar;
}

QVBoxLayout *makePageColumn(QWidget *page, bool primaryBackground)
{
    if (primaryBackground) {
        // A plain QWidget paints its Window colour only with this switched on; the palette alone
        // would change nothing visible.
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, Colors::primary);
        page->setPalette(pal);
    }
    // page must not have a layout yet, since Qt refuses to install a second one.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

EmptyStatePage::EmptyStatePage(const QString &title, QWidget *parent)
    : EmptyStatePage(title, QStringLiteral("Nothing here"), QStringLiteral("Back"), {}, parent)
{}

EmptyStatePage::EmptyStatePage(const QString &title, const QString &line,
                               const QString &buttonLabel, std::function<void()> onPressed,
                               QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = makePageColumn(this);
    m_bar = makeStatusAppBar(title, this);
    layout->addWidget(m_bar);
    // This stretch and the equal one after the button share the spare height, which centres the
    // block below the bar.
    layout->addStretch(1);

    QColor iconColor = Colors::extra;
    iconColor.setAlphaF(0.4f);
    auto *icon = new QLabel(this);
    icon->setPixmap(makeIcon(IconKind::HourglassEmpty, iconColor, 100).pixmap(100, 100));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    layout->addSpacing(16);

    m_line = new QLabel(line, this);
    m_line->setTextFormat(Qt::PlainText);
    m_line->setFont(appFont(18, QFont::Bold));
    m_line->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_line);
    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(appFont(14));
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setContentsMargins(48, 8, 48, 0);
    // Hidden until setDetail() gets some text, so the label and its 8 px top margin take no room
    // in the column.
    m_detail->hide();
    layout->addWidget(m_detail);
    layout->addSpacing(24);

    m_back = new QPushButton(buttonLabel, this);
    m_back->setObjectName(QStringLiteral("emptyStateBack"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFont(appFont(14, QFont::Bold));
    m_back->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px "
                                         "solid %2; border-radius: %3px; padding: 8px 28px; }")
                              .arg(Colors::primary.name(), Colors::secondary.name())
                              .arg(Radius::medium));
    // An empty callback stands for "close the page"; calling it unchecked would throw
    // std::bad_function_call.
    connect(m_back, &QPushButton::clicked, this, [this, onPressed = std::move(onPressed)] {
        if (onPressed) {
            onPressed();
        } else {
            closeTopRoute(this);
        }
    });
    layout->addWidget(m_back, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

QString EmptyStatePage::title() const
{
    return m_bar->title();
}

QString EmptyStatePage::line() const
{
    return m_line->text();
}

void EmptyStatePage::setDetail(const QString &text)
{
    m_detail->setText(text);
    m_detail->setVisible(!text.isEmpty());
}

QString EmptyStatePage::detail() const
{
    return m_detail->text();
}
