#include "providers/objective_walk_view.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/close_action.h"
#include "controls/custom_normal_button.h"
#include "controls/icons.h"
#include "controls/keyboard_focus.h"
#include "controls/optimized_memory_image.h"
#include "controls/snack_bar_helper.h"
#include "controls/square_and_circle_buttons.h"
#include "controls/theme.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

int countUpTo(const QList<WalkEntry> &entries, int index, const QString &type)
{
    int count = 0;
    for (int i = 0; i < entries.size() && i <= index; ++i) {
        if (entries.at(i).type == type) {
            ++count;
        }
    }
    return std::clamp(count, 0, countOfType(entries, type));
}

QFrame *makeCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("walkCard"));
    setSurface(card, Surface::OutlinedCard);
    return card;
}

QFrame *makeDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::faintLine.name(QColor::HexArgb)));
    return line;
}

QLabel *makeText(const QString &text, double size, QFont::Weight weight, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(appFont(size, weight));
    return label;
}

// A scroll area that shows the card beneath it.
void makeTransparent(QScrollArea *scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    setSurface(scroll, Surface::Transparent);
    scroll->viewport()->setAutoFillBackground(false);
}

// Moves widget into layout unless it is there already.
void moveInto(QWidget *widget, QVBoxLayout *layout, int stretch = 0)
{
    if (layout->indexOf(widget) >= 0) {
        return;
    }
    if (QWidget *parent = widget->parentWidget()) {
        // Take it out of whichever layout below its parent holds it.
        const auto layouts = parent->findChildren<QLayout *>();
        for (QLayout *l : layouts) {
            if (l->indexOf(widget) >= 0) {
                l->removeWidget(widget);
            }
        }
        if (QLayout *own = parent->layout(); own && own->indexOf(widget) >= 0) {
            own->removeWidget(widget);
        }
    }
    layout->addWidget(widget, stretch);
    widget->show();
}

// The letter of an option row, in a circle or a rounded square.
class LetterBadge final : public QWidget
{
public:
    LetterBadge(const QString &letter, WalkSetup::Badge shape, int size, QWidget *parent)
        : QWidget(parent)
        , m_letter(letter)
        , m_shape(shape)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setColors(const QColor &fill, const QColor &letter, const QColor &border)
    {
        m_fill = fill;
        m_letterColor = letter;
        m_border = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setBrush(m_fill);
        painter.setPen(QPen(m_border, 1.2));
        if (m_shape == WalkSetup::Badge::Circle) {
            painter.drawEllipse(box);
        } else {
            painter.drawRoundedRect(box, 8, 8);
        }
        painter.setPen(m_letterColor);
        painter.setFont(appFont(std::max(10.0, height() * 0.42), QFont::Bold));
        painter.drawText(box, Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
    WalkSetup::Badge m_shape;
    QColor m_fill = Qt::white;
    QColor m_letterColor = Qt::black;
    QColor m_border = Qt::black;
};

// The strike-out badge at the end of an option row: a small circle with the letter, crossed
// out while the option is not struck (a click strikes it), plain while it is (a click brings it
// back).
class StrikeBadge final : public QWidget
{
public:
    StrikeBadge(const QString &letter, const QString &tip, QWidget *parent)
        : QWidget(parent)
        , m_letter(letter)
    {
        setObjectName(QStringLiteral("strikeBadge"));
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tip.arg(letter));
        // Reached by Tab (a click leaves the keys with the view) and pressed by Space or Enter.
        setFocusPolicy(Qt::TabFocus);
        markFocusRing(this);
    }

    void setStruck(bool struck)
    {
        m_struck = struck;
        update();
    }

    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setBrush(Colors::white);
        painter.setPen(QPen(WalkColors::darkGrey, 1.2));
        painter.drawEllipse(box);
        painter.setPen(WalkColors::darkGrey);
        painter.setFont(appFont(11, QFont::Bold));
        painter.drawText(box, Qt::AlignCenter, m_letter);
        if (!m_struck) {
            painter.setPen(QPen(WalkColors::darkGrey, 1.6));
            painter.drawLine(QPointF(box.left() + 6, box.center().y()),
                             QPointF(box.right() - 6, box.center().y()));
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && onClick) {
            onClick();
        }
        event->accept();
    }

    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (isPressKey(event) && onClick) {
            onClick();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QString m_letter;
    bool m_struck = false;
};

// The line across a struck option, over its letter and text.
class StrikeLine final : public QWidget
{
public:
    explicit StrikeLine(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(QPen(Colors::black, 2));
        const double y = height() / 2.0;
        painter.drawLine(QPointF(4, y), QPointF(width() - 4, y));
    }
};
// Whether bytes start like a picture that can be read (its format known from its own signature
// and its size readable), so that a damaged picture gets no empty box.
bool isPictureBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return false;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

} // namespace

int countOfType(const QList<WalkEntry> &entries, const QString &type)
{
    return int(std::count_if(entries.cbegin(), entries.cend(),
                             [&type](const WalkEntry &entry) { return entry.type == type; }));
}

GridCell questionNumberCell(const QList<WalkEntry> &entries, int index)
{
    GridCell cell;
    const WalkEntry &entry = entries.at(index);
    if (entry.isNormal()) {
        cell.label = QString::number(visibleCountUpToIndex(entries, index));
        cell.fill = Colors::white;
        cell.text = Colors::black;
        cell.border = Colors::black;
    } else if (entry.isSection()) {
        cell.shape = GridCell::Shape::Circle;
        cell.circleColor = Colors::black; // the default white label would not show
        cell.label = QStringLiteral("SE");
    } else {
        cell.shape = GridCell::Shape::Empty;
    }
    return cell;
}

OptionLook markedOptionLook(const QColor &color)
{
    OptionLook look;
    look.border = color;
    look.badgeFill = color;
    look.letterColor = Colors::white;
    return look;
}

OptionLook plainOptionLook(const QColor &border)
{
    OptionLook look;
    look.border = border;
    look.badgeFill = Colors::white;
    look.letterColor = Colors::black;
    return look;
}

int visibleCountUpToIndex(const QList<WalkEntry> &entries, int index)
{
    return countUpTo(entries, index, EntryType::normal);
}

int sectionCountUpToIndex(const QList<WalkEntry> &entries, int index)
{
    return countUpTo(entries, index, EntryType::section);
}

// ---- option row ----------------------------------------------------------------------------

WalkOptionRow::WalkOptionRow(const QString &letter, richtext::Viewer *view, WalkSetup::Badge badge,
                             int badgeSize, bool clickable, double radius, const QString &strikeTip,
                             QWidget *parent)
    : QWidget(parent)
    , m_letter(letter)
    , m_view(view)
    , m_clickable(clickable)
    , m_radius(radius)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(12);
    m_content = new QWidget(this);
    auto *content = new QHBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    m_badge = new LetterBadge(letter, badge, badgeSize, m_content);
    content->addWidget(m_badge, 0, Qt::AlignVCenter);
    view->setParent(m_content);
    content->addWidget(view, 1);
    layout->addWidget(m_content, 1);
    if (!strikeTip.isEmpty()) {
        auto *strike = new StrikeBadge(letter, strikeTip, this);
        strike->onClick = [this] {
            Q_EMIT strikePressed();
        };
        layout->addWidget(strike, 0, Qt::AlignVCenter);
        m_strike = strike;
        m_strikeLine = new StrikeLine(this);
        m_strikeLine->hide();
    }
    if (clickable) {
        // The whole row answers a click; its text is not selectable then.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches it, Space or Enter picks it; a click leaves the keys with the view.
        setFocusPolicy(Qt::TabFocus);
        markFocusRing(this);
    }
    setLook(m_look);
}

void WalkOptionRow::setLook(const OptionLook &look)
{
    m_look = look;
    static_cast<LetterBadge *>(m_badge)->setColors(look.badgeFill, look.letterColor, look.border);
    if (m_strike) {
        static_cast<StrikeBadge *>(m_strike)->setStruck(look.struck);
        if (look.struck) {
            auto *faded = new QGraphicsOpacityEffect(m_content);
            faded->setOpacity(0.36);
            m_content->setGraphicsEffect(faded); // replaces (and deletes) an earlier one
            m_strikeLine->setGeometry(m_content->geometry());
            m_strikeLine->raise();
            m_strikeLine->show();
        } else {
            m_content->setGraphicsEffect(nullptr);
            m_strikeLine->hide();
        }
        setCursor(m_clickable && !look.struck ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    update();
}

void WalkOptionRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_strikeLine) {
        m_strikeLine->setGeometry(m_content->geometry());
    }
}

void WalkOptionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double half = m_look.borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, m_look.tint);
    painter.setPen(QPen(m_look.border, m_look.borderWidth));
    painter.drawPath(path);
}

void WalkOptionRow::keyPressEvent(QKeyEvent *event)
{
    // Letters and arrows go on to the view.
    if (m_clickable && !m_look.struck && isPressKey(event)) {
        event->accept();
        Q_EMIT pressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WalkOptionRow::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_clickable && !m_look.struck && event->button() == Qt::LeftButton &&
        rect().contains(event->pos())) {
        Q_EMIT pressed();
    }
}

// ---- the view ------------------------------------------------------------------------------

ObjectiveWalkView::ObjectiveWalkView(WalkSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    // It takes the keys (letters, arrows) when shown and when clicked, and is no Tab stop of its
    // own: Tab goes through its controls, which pass the keys on to it.
    setFocusPolicy(Qt::ClickFocus);
    // Every text draws "sup" and "sub" as the editor does: x² stays x², not x2.
    m_instruction = makeViewerController(supSubStyle, this);
    m_question = makeViewerController(supSubStyle, this);
    for (qsizetype i = 0; i < m_setup.letters.size(); ++i) {
        m_options.append(makeViewerController(supSubStyle, this));
    }
    build();
}

ObjectiveWalkView::~ObjectiveWalkView() = default;

void ObjectiveWalkView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(16, 12, 16, 8);
    layout->setSpacing(10);
    outer->addLayout(layout, 1);

    m_instructionLine = makeText({}, 16, QFont::Medium, this);
    m_instructionLine->setWordWrap(true);
    m_instructionLineDivider = makeDivider(this);
    layout->addWidget(m_instructionLine);
    layout->addWidget(m_instructionLineDivider);
    m_instructionLine->setVisible(bool(m_setup.instructionLine));
    m_instructionLineDivider->setVisible(bool(m_setup.instructionLine));

    m_instructionCard = makeCard(this);
    m_aboveHeaderSlot = new QVBoxLayout(m_instructionCard);
    m_aboveHeaderSlot->setContentsMargins(12, 8, 12, 8);
    layout->addWidget(m_instructionCard);
    m_instructionCard->hide();

    m_instructionView = makeReadOnlyView(m_instruction, false, this);
    m_questionView = makeReadOnlyView(m_question, false, this);

    auto *header = new QHBoxLayout;
    m_headerLeft = makeText({}, 16, QFont::Bold, this);
    m_headerRight = makeText({}, 16, m_setup.headerRightBold ? QFont::Bold : QFont::Normal, this);
    header->addWidget(m_headerLeft);
    header->addStretch(1);
    header->addWidget(m_headerRight);
    layout->addLayout(header);

    m_pages = new QStackedWidget(this);
    m_normalPage = buildNormalPage();
    m_sectionPage = buildSectionPage();
    m_pages->addWidget(m_normalPage);
    m_pages->addWidget(m_sectionPage);
    layout->addWidget(m_pages, 1);
    outer->addWidget(buildBottomBar());
    placeViewers(false);
}

QWidget *ObjectiveWalkView::buildNormalPage()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 8);
    row->setSpacing(16);

    QFrame *questionCard = makeCard(page);
    auto *questionLayout = new QVBoxLayout(questionCard);
    questionLayout->setContentsMargins(16, 14, 16, 14);
    questionLayout->setSpacing(10);
    m_badge = makeText({}, 14, QFont::Bold, questionCard);
    m_badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; "
                                          "padding: 4px 12px;")
                               .arg(Colors::secondary.name(), Colors::white.name())
                               .arg(Radius::large));
    questionLayout->addWidget(m_badge, 0, Qt::AlignLeft);

    m_cardInstruction = new QWidget(questionCard);
    m_cardInstructionLayout = new QVBoxLayout(m_cardInstruction);
    m_cardInstructionLayout->setContentsMargins(0, 0, 0, 0);
    m_cardInstructionLayout->addWidget(
        makeText(QStringLiteral("Instruction"), 14, QFont::Bold, m_cardInstruction));
    questionLayout->addWidget(m_cardInstruction);
    m_cardInstruction->hide();

    m_questionSlot = new QVBoxLayout;
    questionLayout->addLayout(m_questionSlot, 1);
    m_imageSlot = new QVBoxLayout;
    questionLayout->addLayout(m_imageSlot);
    row->addWidget(questionCard, 1);

    QFrame *answerCard = makeCard(page);
    auto *answerLayout = new QVBoxLayout(answerCard);
    answerLayout->setContentsMargins(16, 14, 16, 14);
    answerLayout->setSpacing(10);
    m_answerHeaderSlot = new QVBoxLayout;
    m_answerHeading = makeText(m_setup.answerHeading, 18, QFont::Bold, answerCard);
    m_answerHeaderSlot->addWidget(m_answerHeading);
    answerLayout->addLayout(m_answerHeaderSlot);
    answerLayout->addWidget(makeDivider(answerCard));

    auto *scroll = new QScrollArea(answerCard);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    makeTransparent(scroll);
    auto *options = new QWidget(scroll);
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(0, 0, 4, 0);
    optionsLayout->setSpacing(10);
    const bool clickable = bool(m_setup.optionPressed);
    for (qsizetype i = 0; i < m_setup.letters.size(); ++i) {
        richtext::Viewer *view = makeReadOnlyView(m_options.at(i), false, options);
        auto *optionRow = new WalkOptionRow(
            m_setup.letters.at(i), view, m_setup.badge, m_setup.badgeSize, clickable,
            m_setup.optionRadius, m_setup.strikePressed ? m_setup.strikeTip : QString(), options);
        connect(optionRow, &WalkOptionRow::pressed, this, [this, i] {
            if (m_setup.optionPressed && m_current < count()) {
                m_setup.optionPressed(m_current, int(i));
            }
        });
        connect(optionRow, &WalkOptionRow::strikePressed, this, [this, i] {
            if (m_setup.strikePressed && m_current < count()) {
                m_setup.strikePressed(m_current, int(i));
            }
        });
        optionsLayout->addWidget(optionRow);
        m_optionRows.append(optionRow);
        // The arrows move through the exam from an option too, before the options' scroll area
        // takes them to scroll.
        optionRow->installEventFilter(this);
        if (QWidget *strike = optionRow->strikeBadge()) {
            strike->installEventFilter(this);
        }
        // An option is as tall as its text needs (a fraction is taller than a line): no inner
        // scroll bar; the list of options scrolls as a whole.
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(view->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitOptionViews(); });
    }
    optionsLayout->addStretch(1);
    scroll->setWidget(options);
    options->setAutoFillBackground(false);
    answerLayout->addWidget(scroll, 1);
    row->addWidget(answerCard, 1);
    return page;
}

QWidget *ObjectiveWalkView::buildSectionPage()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(12);
    m_sectionTitle = makeText({}, 22, QFont::Bold, page);
    m_sectionTitle->setAlignment(Qt::AlignCenter);
    QPalette titlePalette = m_sectionTitle->palette();
    titlePalette.setColor(QPalette::WindowText, Colors::accent);
    m_sectionTitle->setPalette(titlePalette);
    m_sectionTitle->setVisible(bool(m_setup.sectionTitle));
    column->addWidget(m_sectionTitle);
    m_sectionInstructionCard = makeCard(page);
    m_sectionInstructionSlot = new QVBoxLayout(m_sectionInstructionCard);
    m_sectionInstructionSlot->setContentsMargins(12, 8, 12, 8);
    column->addWidget(m_sectionInstructionCard);
    m_sectionInstructionCard->setVisible(!m_setup.sectionTitle);
    QFrame *textCard = makeCard(page);
    m_sectionTextSlot = new QVBoxLayout(textCard);
    m_sectionTextSlot->setContentsMargins(12, 8, 12, 8);
    column->addWidget(textCard, 1);
    return page;
}

QWidget *ObjectiveWalkView::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("walkBottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#walkBottomBar { background: %1; }").arg(Colors::white.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 12);
    // Reached by Tab; a click leaves the keyboard with the view, whose keys (the letters, the
    // arrows) work whichever of them holds the focus.
    const auto tabStop = [this](CustomNormalButton *button) {
        button->button()->setFocusPolicy(Qt::TabFocus);
        button->button()->installEventFilter(this);
        return button;
    };
    m_previous = tabStop(new CustomNormalButton(
        QStringLiteral("Previous"), 12, [this] { previous(); }, std::nullopt, bar));
    if (m_setup.sectionPreviousLabel != m_previous->label()) {
        m_sectionBack = tabStop(new CustomNormalButton(
            m_setup.sectionPreviousLabel, 12, [this] { previous(); }, std::nullopt, bar));
    }
    m_next = tabStop(new CustomNormalButton(
        QStringLiteral("Next"), 12, [this] { next(); }, std::nullopt, bar));
    m_done = tabStop(new CustomNormalButton(
        m_setup.doneLabel, 12,
        [this] {
            if (m_setup.done) {
                m_setup.done();
            } else {
                closeTopRoute(this);
            }
        },
        std::nullopt, bar));
    auto *grid = new QToolButton(bar);
    grid->setObjectName(QStringLiteral("showQuestionsList"));
    grid->setToolTip(QStringLiteral("Show Questions List"));
    grid->setIcon(makeIcon(IconKind::GridView, Colors::secondary, 32));
    grid->setIconSize(QSize(32, 32));
    grid->setAutoRaise(true);
    grid->setCursor(Qt::PointingHandCursor);
    grid->setFocusPolicy(Qt::TabFocus);
    grid->installEventFilter(this);
    connect(grid, &QToolButton::clicked, this, [this] { showQuestions(); });
    m_grid = grid;
    // Tab follows the bar as it reads: back, the grid, then forward.
    QWidget *back = m_previous->button();
    if (m_sectionBack) {
        QWidget::setTabOrder(back, m_sectionBack->button());
        back = m_sectionBack->button();
    }
    QWidget::setTabOrder(back, grid);
    QWidget::setTabOrder(grid, m_next->button());
    QWidget::setTabOrder(m_next->button(), m_done->button());

    row->addWidget(m_previous);
    if (m_sectionBack) {
        row->addWidget(m_sectionBack);
        m_sectionBack->hide();
    }
    row->addStretch(1);
    row->addWidget(grid, 0, Qt::AlignBottom);
    row->addStretch(1);
    row->addWidget(m_next);
    row->addWidget(m_done);
    m_done->hide();
    return bar;
}

void ObjectiveWalkView::setEntries(QList<WalkEntry> entries)
{
    m_entries = std::move(entries);
    m_current = 0;
    if (!m_entries.isEmpty()) {
        load(0);
    }
}

void ObjectiveWalkView::setAnswerHeader(QWidget *widget)
{
    if (m_answerHeader) {
        m_answerHeader->deleteLater();
    }
    m_answerHeader = widget;
    m_answerHeading->setVisible(!widget);
    if (widget) {
        m_answerHeaderSlot->addWidget(widget);
    }
}

void ObjectiveWalkView::load(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    m_current = index;
    const WalkEntry &entry = m_entries.at(index);
    const bool section = !entry.isNormal() && m_setup.sectionView;
    m_instruction->loadStored(entry.instruction);
    m_question->loadStored(entry.question);
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const std::optional<QString> text =
            i < entry.options.size() ? entry.options.at(i) : std::nullopt;
        m_options.at(i)->loadStored(text.value_or(QString()));
    }
    fitOptionViews();
    placeViewers(section);
    updateImage(entry);
    Q_EMIT entryShown(index);
    refresh();
}

void ObjectiveWalkView::placeViewers(bool section)
{
    m_sectionShown = section;
    if (section) {
        if (m_setup.sectionTitle) {
            // The titled section view shows the text alone.
            m_instructionView->hide();
        } else {
            moveInto(m_instructionView, m_sectionInstructionSlot);
        }
        moveInto(m_questionView, m_sectionTextSlot, 1);
        m_pages->setCurrentWidget(m_sectionPage);
        return;
    }
    if (m_setup.instructionPlace == WalkSetup::InstructionPlace::InQuestionCard) {
        moveInto(m_instructionView, m_cardInstructionLayout);
    } else {
        moveInto(m_instructionView, m_aboveHeaderSlot);
    }
    m_instructionView->show(); // the titled section view hides it
    moveInto(m_questionView, m_questionSlot, 1);
    m_pages->setCurrentWidget(m_normalPage);
}

void ObjectiveWalkView::updateImage(const WalkEntry &entry)
{
    delete m_imageBox; // and the image inside it
    m_imageBox = nullptr;
    m_image = nullptr;
    if (m_sectionShown || !entry.image || !isPictureBytes(*entry.image)) {
        return;
    }
    const double height = std::max(1.0, std::floor(windowSize().height() * m_setup.imageHeight));
    OptimizedMemoryImage::Fields fields;
    fields.bytes = *entry.image;
    fields.fit = ImageFit::Contain;
    if (m_setup.imageDecodeWidth) {
        // A fixed decode width with the box's height would stretch the picture: the height
        // follows the picture's proportions and the box fits it in.
        fields.cacheWidth = m_setup.imageDecodeWidth;
    } else {
        fields.height = height; // decoded at the size it is shown
    }
    m_imageBox = new QFrame(m_normalPage);
    m_imageBox->setObjectName(QStringLiteral("walkImageBox"));
    if (m_setup.imageBorder) {
        m_imageBox->setStyleSheet(QStringLiteral("#walkImageBox { border: 1px solid %1; "
                                                 "border-radius: %2px; }")
                                      .arg(m_setup.imageBorder->name())
                                      .arg(Radius::medium));
    }
    auto *boxLayout = new QVBoxLayout(m_imageBox);
    const int inset = m_setup.imageBorder ? 4 : 0;
    boxLayout->setContentsMargins(inset, inset, inset, inset);
    m_image = new OptimizedMemoryImage(fields, m_imageBox);
    m_image->setFixedHeight(int(height));
    m_image->setObjectName(QStringLiteral("walkImage"));
    m_image->setCursor(Qt::PointingHandCursor);
    m_image->setToolTip(QStringLiteral("Enlarge"));
    m_image->installEventFilter(this);
    boxLayout->addWidget(m_image);
    m_imageSlot->addWidget(m_imageBox, 0, Qt::AlignHCenter);
    m_imageBox->show();
}

void ObjectiveWalkView::swapShown(CustomNormalButton *hidden, CustomNormalButton *shown)
{
    // The keyboard focus moves with the place, but "Next" that becomes "Done" on the last entry
    // hands it to that entry (the view, which takes the letters and arrows): the next Enter,
    // meant for "Next" as the ones before it, must not end the part.
    const bool focused = hidden->button()->hasFocus();
    shown->show();
    if (focused && shown == m_done) {
        setFocus(Qt::OtherFocusReason);
    } else if (focused) {
        shown->button()->setFocus(Qt::OtherFocusReason);
    }
    hidden->hide();
}

bool ObjectiveWalkView::eventFilter(QObject *watched, QEvent *event)
{
    // A button of the bar that holds the focus moves focus with the arrows, and the options'
    // scroll area scrolls with them; here they move through the exam as everywhere on the view.
    if (event->type() == QEvent::KeyPress && watched != m_image) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_setup.arrowKeys && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            keyPressEvent(key);
            return true;
        }
    }
    if (watched == m_image && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        enlargeImage();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ObjectiveWalkView::refresh()
{
    if (m_entries.isEmpty()) {
        return;
    }
    const int i = m_current;
    const WalkEntry &entry = m_entries.at(i);
    m_headerLeft->setText(m_setup.headerLeft ? m_setup.headerLeft(i) : QString());
    m_headerRight->setText(m_setup.headerRight ? m_setup.headerRight(i) : QString());
    // A position line without text takes no room.
    m_headerLeft->setVisible(!m_headerLeft->text().isEmpty());
    m_headerRight->setVisible(!m_headerRight->text().isEmpty());
    if (m_setup.sectionTitle) {
        m_sectionTitle->setText(m_sectionShown ? m_setup.sectionTitle(i) : QString());
    }
    m_badge->setText(m_setup.badgeText ? m_setup.badgeText(i) : QString());
    if (m_setup.instructionLine) {
        m_instructionLine->setText(m_setup.instructionLine(i));
    }

    const bool hasInstruction = !m_instruction->plainText().trimmed().isEmpty();
    const bool showInstruction = !m_sectionShown && hasInstruction;
    m_instructionCard->setVisible(showInstruction && m_setup.instructionPlace ==
                                                         WalkSetup::InstructionPlace::AboveHeader);
    m_cardInstruction->setVisible(
        showInstruction && m_setup.instructionPlace == WalkSetup::InstructionPlace::InQuestionCard);

    const int given = int(m_setup.letters.size());
    const int rows = std::clamp(
        m_setup.optionCount ? m_setup.optionCount(i) : int(entry.options.size()), 0, given);
    for (int k = 0; k < given; ++k) {
        WalkOptionRow *row = m_optionRows.at(k);
        row->setVisible(k < rows);
        if (k < rows) {
            row->setLook(m_setup.optionLook ? m_setup.optionLook(i, k) : OptionLook());
        }
    }
    const bool last = i == count() - 1;
    const bool doneHere = last && (!m_sectionShown || m_setup.sectionDoneOnLast);
    swapShown(doneHere ? m_next : m_done, doneHere ? m_done : m_next);
    if (m_sectionBack) {
        swapShown(m_sectionShown ? m_previous : m_sectionBack,
                  m_sectionShown ? m_sectionBack : m_previous);
    }
    applySizes();
}

void ObjectiveWalkView::aboutToMove()
{
    if (m_setup.beforeMove && m_current < count()) {
        m_setup.beforeMove(m_current);
    }
}

void ObjectiveWalkView::next()
{
    aboutToMove();
    if (m_current < count() - 1) {
        load(m_current + 1);
    } else if (!m_setup.lastMessage.isEmpty()) {
        SnackBarHelper::showSnackBar(this, m_setup.lastMessage);
    }
}

void ObjectiveWalkView::previous()
{
    aboutToMove();
    if (m_current >= 1 && m_current < count()) {
        load(m_current - 1);
    } else if (!m_setup.firstMessage.isEmpty()) {
        SnackBarHelper::showSnackBar(this, m_setup.firstMessage);
    }
}

void ObjectiveWalkView::goTo(int index)
{
    load(index);
}

void ObjectiveWalkView::keyPressEvent(QKeyEvent *event)
{
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (m_setup.arrowKeys && event->key() == Qt::Key_Left) {
        previous();
    } else if (m_setup.arrowKeys && event->key() == Qt::Key_Right) {
        next();
    } else if (!(m_setup.keyPressed && m_setup.keyPressed(event->key(), event->modifiers()))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ObjectiveWalkView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applySizes();
    takeFocus();
}

void ObjectiveWalkView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applySizes();
}

QSize ObjectiveWalkView::windowSize() const
{
    const QWidget *top = window();
    return top && top != this ? top->size() : size();
}

void ObjectiveWalkView::applySizes()
{
    const QSize window = windowSize();
    const int instructionHeight = std::max(24, int(window.height() * m_setup.instructionHeight));
    m_instructionView->setFixedHeight(instructionHeight);
    const int optionHeight = std::max(24, int(window.height() * m_setup.optionViewerHeight));
    const int rowWidth = std::max(120, int(window.width() * m_setup.optionMaxWidth));
    const int rowHeight =
        std::max(optionHeight + 16, int(window.height() * m_setup.optionMaxHeight));
    m_optionHeight = optionHeight;
    m_optionRowHeight = rowHeight;
    for (WalkOptionRow *row : std::as_const(m_optionRows)) {
        row->setMaximumWidth(rowWidth);
        row->setMinimumWidth(std::min(rowWidth, 200));
    }
    fitOptionViews();
    // A new window height gives a new image box (decoded at its new display size).
    const double imageHeight = std::floor(window.height() * m_setup.imageHeight);
    if (m_image && m_current < count() && std::abs(m_image->height() - imageHeight) > 1) {
        updateImage(m_entries.at(m_current));
    }
}

void ObjectiveWalkView::fitOptionViews()
{
    for (WalkOptionRow *row : std::as_const(m_optionRows)) {
        richtext::Viewer *view = row->view();
        const int content =
            int(std::ceil(view->document()->size().height())) + 2 * view->frameWidth();
        const int height = std::max(m_optionHeight, content);
        if (view->height() != height || view->minimumHeight() != height) {
            view->setFixedHeight(height);
        }
        row->setMaximumHeight(std::max(m_optionRowHeight, height + 16));
    }
}

void ObjectiveWalkView::takeFocus()
{
    if (!isVisible()) {
        return;
    }
    // Back to the control of the view that held the focus (the grid button after the grid),
    // else to the view itself, which takes the keys.
    QWidget *last = focusWidget();
    if (last && last != this && isAncestorOf(last) && last->isVisible() && last->isEnabled()) {
        last->setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
    }
}

void ObjectiveWalkView::enlargeImage()
{
    if (m_current >= count() || m_sectionShown || !m_image) {
        return;
    }
    const std::optional<QByteArray> &bytes = m_entries.at(m_current).image;
    Navigator *navigator = Navigator::of(this);
    if (!bytes || bytes->isEmpty() || !navigator) {
        return;
    }
    OptimizedMemoryImage::Fields fields;
    fields.bytes = *bytes;
    fields.fit = ImageFit::Contain;
    fields.filterQuality = Qt::SmoothTransformation;
    fields.cacheWidth = m_setup.zoomDecodeWidth;
    auto *zoom = new OptimizedMemoryImage(fields);
    zoom->setObjectName(QStringLiteral("walkZoom"));
    const QSize window = windowSize();
    zoom->setFixedSize(std::max(1, int(window.width() * m_setup.zoomShare.width())),
                       std::max(1, int(window.height() * m_setup.zoomShare.height())));
    DialogOptions options;
    options.barrierDismissible = true;
    QPointer<ObjectiveWalkView> self(this);
    QCoro::connect(navigator->showDialog(zoom, options), this, [self](const QVariant &) {
        if (self) {
            self->takeFocus();
        }
    });
}

QCoro::Task<> ObjectiveWalkView::showQuestions()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || m_entries.isEmpty()) {
        co_return;
    }
    const int openedAt = m_current;
    if (m_entries.at(openedAt).isNormal()) {
        aboutToMove();
    }
    const QSize window = windowSize();
    auto *dialog = new QFrame;
    dialog->setObjectName(QStringLiteral("walkGrid"));
    setSurface(dialog, Surface::Card);
    dialog->setFixedSize(std::max(200, int(window.width() * 0.6)),
                         std::max(200, int(window.height() * 0.7)));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 16, 20, 8);
    QLabel *title = makeText(m_setup.gridTitle, 20, QFont::Bold, dialog);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(makeDivider(dialog));

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    // Tab stops at the cells, which the area scrolls to, not at the area.
    scroll->setFocusPolicy(Qt::NoFocus);
    makeTransparent(scroll);
    auto *cells = new QWidget(scroll);
    auto *grid = new QGridLayout(cells);
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setSpacing(6);
    // Cells at most 4 % of the window wide, as many columns as that allows in what the
    // scroll bar leaves of the dialog's width, so that no column lies beneath it.
    const double extent = std::max(24.0, window.width() * 0.04);
    const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
    const int gridWidth = dialog->width() - 40 - scrollBar - grid->spacing();
    const int columns = std::max(1, int(std::ceil(gridWidth / extent)));
    const int side = std::max(20, gridWidth / columns - grid->spacing());
    QPointer<QFrame> guard(dialog);
    for (int i = 0; i < count(); ++i) {
        const GridCell cell = m_setup.gridCell ? m_setup.gridCell(i) : GridCell();
        const auto pick = [guard, i] {
            if (guard) {
                if (Navigator *nav = Navigator::of(guard)) {
                    nav->removeRoute(guard, i);
                }
            }
        };
        QWidget *widget = nullptr;
        switch (cell.shape) {
        case GridCell::Shape::Square: {
            CustomSquareButton::Fields fields;
            fields.color = cell.fill;
            fields.label = cell.label;
            fields.onPressed = pick;
            fields.borderColor = cell.border;
            fields.textColor = cell.text;
            fields.isCurrent = cell.isCurrent;
            fields.isAnswered = cell.isAnswered;
            widget = new CustomSquareButton(fields, cells);
            break;
        }
        case GridCell::Shape::Circle:
            widget = new CircleButton(cell.label, pick, cell.circleColor, cells);
            break;
        case GridCell::Shape::Empty:
            widget = new QWidget(cells);
            break;
        }
        widget->setObjectName(QStringLiteral("gridCell"));
        widget->setFixedSize(side, side);
        grid->addWidget(widget, i / columns, i % columns);
    }
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(columns, 1);
    scroll->setWidget(cells);
    cells->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto *close = new CustomNormalButton(
        QStringLiteral("CLOSE"), 12,
        [guard] {
            if (guard) {
                if (Navigator *nav = Navigator::of(guard)) {
                    nav->removeRoute(guard);
                }
            }
        },
        std::nullopt, dialog);
    layout->addWidget(close, 0, Qt::AlignHCenter);

    QPointer<ObjectiveWalkView> self(this);
    DialogOptions options;
    options.barrierDismissible = true;
    const QVariant picked = co_await navigator->showDialog(dialog, options);
    if (!self) {
        co_return;
    }
    bool ok = false;
    const int index = picked.toInt(&ok);
    if (picked.isValid() && ok && index != self->m_current && index >= 0 && index < self->count()) {
        if (self->m_setup.beforeMove && openedAt < self->count()) {
            self->m_setup.beforeMove(openedAt);
        }
        self->goTo(index);
    }
    self->takeFocus();
}

// ---- what is shown -------------------------------------------------------------------------

QString ObjectiveWalkView::headerLeftText() const
{
    return m_headerLeft->text();
}

QString ObjectiveWalkView::headerRightText() const
{
    return m_headerRight->text();
}

QString ObjectiveWalkView::badgeText() const
{
    return m_badge->text();
}

QString ObjectiveWalkView::instructionLineText() const
{
    return m_instructionLine->isVisibleTo(this) ? m_instructionLine->text() : QString();
}

bool ObjectiveWalkView::isSectionViewShown() const
{
    return m_sectionShown;
}

bool ObjectiveWalkView::isInstructionShown() const
{
    return m_sectionShown || m_instructionCard->isVisibleTo(this) ||
           m_cardInstruction->isVisibleTo(this);
}

bool ObjectiveWalkView::isDoneShown() const
{
    return m_done->isVisibleTo(this);
}

QString ObjectiveWalkView::sectionTitleText() const
{
    return m_sectionShown && m_sectionTitle->isVisibleTo(this) ? m_sectionTitle->text() : QString();
}

int ObjectiveWalkView::visibleOptionRows() const
{
    return int(std::count_if(m_optionRows.cbegin(), m_optionRows.cend(),
                             [this](const WalkOptionRow *row) { return row->isVisibleTo(this); }));
}

OptionLook ObjectiveWalkView::optionLookAt(int option) const
{
    return m_optionRows.value(option) ? m_optionRows.at(option)->look() : OptionLook();
}

WalkOptionRow *ObjectiveWalkView::optionRow(int option) const
{
    return m_optionRows.value(option);
}

richtext::Controller *ObjectiveWalkView::optionController(int option) const
{
    return m_options.value(option);
}

QWidget *ObjectiveWalkView::nextButton() const
{
    return m_next->button();
}

QWidget *ObjectiveWalkView::doneButton() const
{
    return m_done->button();
}

QWidget *ObjectiveWalkView::previousButton() const
{
    return m_sectionBack && m_sectionShown ? m_sectionBack->button() : m_previous->button();
}

QWidget *ObjectiveWalkView::gridButton() const
{
    return m_grid;
}

QWidget *ObjectiveWalkView::strikeBadge(int option) const
{
    const WalkOptionRow *row = m_optionRows.value(option);
    return row ? row->strikeBadge() : nullptr;
}
