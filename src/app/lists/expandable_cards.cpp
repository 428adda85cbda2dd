/*
 * Implements cards that open in place and the scrolling list that reuses them by key. A page hands
 * its keys to showCardsOrNoResults, which has setCards find or make each card and call the page's
 * fill to set header and body. Each card tells a tap from a long press with a timer and two flags
 * shared by its mouse handlers. As headers and bodies are replaced while the user works, the card
 * carries the keyboard's focus over and puts the Tab order right again.
 */
#include "lists/expandable_cards.h"

#include "constants/colors.h"
#include "controls/keyboard_focus.h"
#include "controls/see_through_scroll.h"
#include "controls/theme.h"
#include "lists/card_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

ExpandableCard::ExpandableCard(QString key, const ScreenTimerFactory &timers, QWidget *parent)
    : QFrame(parent)
    , m_key(std::move(key))
{
    setObjectName(QStringLiteral("expandableCard"));
    setFrameShape(QFrame::StyledPanel);
    setSurface(this, Surface::OutlinedCard);
    // A Tab stop that Enter or Space opens and closes, as a tap on its header does.
    setFocusPolicy(Qt::TabFocus);
    markFocusRing(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 8, 12, 8);
    m_column->setSpacing(8);
    // With an empty factory there is no timer: a long press then never fires, and a press of any
    // length counts as a tap.
    if (timers) {
        m_pressTimer = timers([this] {
            // The flags are set before the action runs, so the release that follows does not also
            // toggle the card.
            m_longPressed = true;
            m_pressing = false;
            if (m_onLongPress) {
                m_onLongPress();
            }
        });
    }
}

ExpandableCard::~ExpandableCard() = default;

void ExpandableCard::setExpanded(bool expanded)
{
    if (m_expanded == expanded) {
        return;
    }
    m_expanded = expanded;
    if (expanded) {
        buildBody();
    } else if (m_body) {
        // The focus in the body stays on the card as the body goes.
        if (FocusInPart(m_body).isHeld()) {
            // This has to come before hide(), because Qt passes the focus of a widget being hidden
            // on to another one.
            setFocus(Qt::OtherFocusReason);
        }
        m_body->hide();
    }
}

void ExpandableCard::setHeader(QWidget *header)
{
    // The keyboard's focus stays on the card when its header is made anew: on the same control
    // of the new header, else on the card.
    const FocusInPart focus(m_header);
    // The card holds the focus while the old header is deleted, so it does not jump to some other
    // control in between. giveTo below moves it on into the new header.
    if (focus.isHeld()) {
        setFocus(Qt::OtherFocusReason);
    }
    delete m_header.data();
    m_header = header;
    m_column->insertWidget(0, header);
    placeTabStops();
    focus.giveTo(header, this);
}

void ExpandableCard::setBody(std::function<QWidget *()> make)
{
    m_makeBody = std::move(make);
    const FocusInPart focus(m_body);
    if (focus.isHeld()) {
        setFocus(Qt::OtherFocusReason);
    }
    // While the card is collapsed the old body goes and nothing replaces it until
    // setExpanded(true) builds one from the new maker.
    delete m_body.data();
    if (m_expanded) {
        buildBody();
    }
    focus.giveTo(m_body, this);
}

void ExpandableCard::buildBody()
{
    // The maker runs once per setBody; opening the card again shows the hidden body as it was
    // left. If the maker gave null, the next expansion calls it again.
    if (!m_body && m_makeBody) {
        m_body = m_makeBody();
        if (m_body) {
            m_column->addWidget(m_body);
            placeTabStops();
        }
    }
    if (m_body) {
        m_body->show();
    }
}

void ExpandableCard::placeTabStops()
{
    // Made apart, the header and the body would come last in the window's Tab order.
    QWidget *last = this;
    // Each part is chained after the last stop of the one before, giving card, header, body. A
    // part that does not exist is skipped.
    for (QWidget *part : {m_header.data(), m_body.data()}) {
        if (part) {
            last = placeTabStopsAfter(part, last);
        }
    }
}

void ExpandableCard::keyPressEvent(QKeyEvent *event)
{
    if (isPressKey(event)) {
        toggle();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool ExpandableCard::onHeader(const QPoint &position) const
{
    // The header's geometry is in the card's coordinates, as is the position of the card's mouse
    // events, so no mapping is needed.
    return m_header && m_header->geometry().contains(position);
}

void ExpandableCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !onHeader(event->position().toPoint())) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_pressing = true;
    // A long press leaves this flag set; without the reset, the next short press would not count
    // as a tap.
    m_longPressed = false;
    if (m_pressTimer) {
        m_pressTimer->start(longPressDelay, false);
    }
}

void ExpandableCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Stopped first, so that a short press cannot turn into a long one after the button is up.
    if (m_pressTimer) {
        m_pressTimer->stop();
    }
    // Released on the header after 200 ms, the card toggles. After 600 ms the timer has fired at
    // 500 ms and set m_longPressed, so it does not. Nor does it when the pointer has left the
    // header.
    const bool tapped = m_pressing && !m_longPressed && onHeader(event->position().toPoint());
    m_pressing = false;
    if (tapped) {
        toggle();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

ExpandableCardList::ExpandableCardList(ScreenTimerFactory timers, QWidget *parent)
    : QScrollArea(parent)
    , m_timers(std::move(timers))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_column = new QWidget;
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);
    // The stretch takes up the spare height below the cards, keeping a short list at the top.
    m_layout->addStretch(1);
    setSeeThroughWidget(this, m_column);
}

// Keys must be distinct: the second of two equal keys would find its card already taken, get a new
// one and push the first out of m_cards.
void ExpandableCardList::setCards(const QStringList &keys,
                                  const std::function<void(ExpandableCard *, int)> &fill)
{
    // Cards take their places again in list order, before the closing stretch.
    for (ExpandableCard *card : std::as_const(m_cards)) {
        m_layout->removeWidget(card);
    }
    QHash<QString, ExpandableCard *> kept;
    // Tab goes through the cards in list order, whenever each was made.
    QWidget *lastStop = m_column;
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys.at(i);
        // Taking a card out leaves in m_cards just those no longer listed. With cards A, B, C and
        // keys C, A, D, the cards C and A are reused, D is made, and B remains to be deleted after
        // the loop.
        ExpandableCard *card = m_cards.take(key);
        if (!card) {
            card = new ExpandableCard(key, m_timers, m_column);
        }
        kept.insert(key, card);
        // Index i is right because all old cards left the layout above: it holds the i cards
        // placed so far, then the stretch.
        m_layout->insertWidget(i, card);
        // Filling comes before the Tab order is set, since it makes the header and body whose
        // controls need their place in it.
        fill(card, i);
        lastStop = placeTabStopsAfter(card, lastStop);
    }
    qDeleteAll(m_cards);
    m_cards = std::move(kept);
    m_keys = keys;
}

void showCardsOrNoResults(ListScaffold *scaffold, ExpandableCardList *cards,
                          const QStringList &keys, const QString &noResultsLine,
                          const std::function<void(ExpandableCard *, int)> &fill)
{
    // setCards is not called for an empty result, so the list keeps its cards, and keys listed
    // again later find theirs still expanded.
    if (keys.isEmpty()) {
        scaffold->showNoResults(noResultsLine);
        return;
    }
    cards->setCards(keys, fill);
    scaffold->showWidget(cards, keys);
}

void selectOnLongPress(ExpandableCard *card, ListScaffold *scaffold, const QString &key)
{
    QPointer<ListScaffold> guarded(scaffold);
    card->setOnLongPress([guarded, key] {
        // Once selection mode is on, a long press does nothing here, so it cannot undo a
        // selection. The guarded pointer covers a scaffold deleted before the card.
        if (guarded && !guarded->selection().isSelecting()) {
            guarded->setSelecting(true);
            guarded->toggleSelected(key);
        }
    });
}

// The header is returned without a parent; setHeader gives it to a card. The check box keeps a
// plain pointer to the scaffold, which must therefore outlive the header.
QWidget *cardHeader(ListScaffold *scaffold, CardHeader parts)
{
    const ListSelection &selection = scaffold->selection();
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    if (selection.isSelecting() && parts.selectable) {
        row->addWidget(
            selectionBox(selection.contains(parts.key), scaffold,
                         [scaffold, key = parts.key] { scaffold->toggleSelected(key); }));
    }
    if (parts.badge) {
        row->addWidget(parts.badge);
    }
    auto *texts = new QVBoxLayout;
    auto *title = plainLabel(parts.title, 16, QFont::Bold);
    title->setObjectName(QStringLiteral("title"));
    // Cut to 520 pixels, measured with the label's own bold font. The tooltip below takes the
    // uncut title.
    title->setText(title->fontMetrics().elidedText(parts.title, Qt::ElideRight, 520));
    if (parts.titleTooltip) {
        title->setToolTip(plainToolTip(parts.title));
    }
    texts->addWidget(title);
    auto *subtitle = new QHBoxLayout;
    for (QWidget *part : std::as_const(parts.subtitle)) {
        subtitle->addWidget(part);
    }
    subtitle->addStretch(1);
    texts->addLayout(subtitle);
    row->addLayout(texts, 1);
    // The maker is not called in selection mode, so no menu button is left without a parent.
    if (!selection.isSelecting() && parts.menu) {
        row->addWidget(parts.menu());
    }
    return header;
}
