#include "controls/busy_overlay.h"

#include "controls/app_font.h"
#include "controls/dialog_card.h"

#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

BusyOverlay::BusyOverlay(QWidget *context, const QString &text)
    : m_navigator(context ? Navigator::of(context) : nullptr)
{
    if (!m_navigator) {
        return;
    }
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("busyOverlay"));
    applyDialogFrame(card);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(14);
    auto *label = new QLabel(text, card);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(appFont(15, QFont::DemiBold));
    column->addWidget(label);
    auto *bar = new QProgressBar(card);
    bar->setRange(0, 0); // busy
    bar->setTextVisible(false);
    bar->setFixedSize(240, 6);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    DialogOptions options;
    options.barrierDismissible = false;
    m_card = card;
    m_navigator->showDialog(card, options); // ends when the card is removed
}

BusyOverlay::~BusyOverlay()
{
    if (m_navigator && m_card) {
        m_navigator->removeRoute(m_card);
    }
}
