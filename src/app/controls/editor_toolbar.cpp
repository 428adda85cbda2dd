#include "controls/editor_toolbar.h"

#include "constants/colors.h"
#include "controls/centred_flow_layout.h"
#include "controls/icons.h"
#include "controls/keyboard_focus.h"
#include "controls/theme.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kButtonSize = 38;
// Between groups of buttons, across and down.
constexpr int kGroupGap = 6;
const char *const kHighlightedProperty = "highlighted";

QString buttonStyle()
{
    return QStringLiteral(
               "QToolButton { border: none; border-radius: %5px; background: transparent;"
               " color: %1; }"
               "QToolButton[highlighted=\"true\"] { background: %2; color: %3; }"
               "QToolButton:disabled { color: %4; background: transparent; }")
        .arg(Colors::toolbarIcon.name(QColor::HexArgb), Colors::selectedFill.name(),
             Colors::selectedText.name(), Colors::disabledFill.name(),
             QString::number(Radius::small));
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedSize(1, 22);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Colors::divider.name()));
    return line;
}

// Pictures that fonts draw only with an emoji font installed are painted instead, in the
// colour the button's text would have.
QToolButton *drawnIcon(QToolButton *button, IconKind kind)
{
    const bool highlighted = button->property(kHighlightedProperty).toBool();
    const QColor color = !button->isEnabled() ? Colors::disabledFill
                         : highlighted        ? Colors::selectedText
                                              : Colors::toolbarIcon;
    button->setIcon(makeIcon(kind, color, 22));
    button->setIconSize(QSize(22, 22));
    return button;
}

} // namespace

CustomQuillToolbar::CustomQuillToolbar(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("editorToolbar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#editorToolbar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(Colors::toolbarFill.name(), Colors::divider.name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 5);
    // The groups of buttons wrap onto another row where the width runs out.
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("toolbarRow"));
    setSurface(row, Surface::Transparent);
    auto *flow = new CentredFlowLayout(row, kGroupGap);
    outer->addWidget(row);

    // The buttons are made once and only redrawn for the host's state, so that the Tab order
    // stays that of the page, as the toolbar reads.
    const auto group = [this, row, flow](const std::vector<QToolButton *> &buttons,
                                         bool last = false) {
        m_buttons.append(QList<QToolButton *>(buttons.begin(), buttons.end()));
        auto *holder = new QWidget(row);
        auto *line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        for (QToolButton *button : buttons) {
            button->setParent(holder);
            line->addWidget(button, 0, Qt::AlignVCenter);
        }
        if (!last) {
            line->addSpacing(4);
            line->addWidget(divider(holder), 0, Qt::AlignVCenter);
        }
        flow->addWidget(holder);
    };
    group({actionButton(QStringLiteral("↶"), QStringLiteral("Undo (Ctrl+Z)"), &Fields::onUndo),
           actionButton(QStringLiteral("↷"), QStringLiteral("Redo (Ctrl+Y)"), &Fields::onRedo)});
    group({toggleButton(QStringLiteral("B"), QStringLiteral("Bold (Ctrl+B)"),
                        {QStringLiteral("bold"), {}}),
           toggleButton(QStringLiteral("I"), QStringLiteral("Italic (Ctrl+I)"),
                        {QStringLiteral("italic"), {}}),
           toggleButton(QStringLiteral("U"), QStringLiteral("Underline (Ctrl+U)"),
                        {QStringLiteral("underline"), {}}),
           toggleButton(QStringLiteral("S"), QStringLiteral("Strikethrough"),
                        {QStringLiteral("strike"), {}})});
    group({actionButton(QStringLiteral("A"), QStringLiteral("Text Color"), &Fields::onTextColor),
           actionButton(QStringLiteral("◧"), QStringLiteral("Background Color"),
                        &Fields::onBackgroundColor),
           actionButton(QStringLiteral("Aa"), QStringLiteral("Font Size"), &Fields::onFontSize)});
    group({toggleButton(QStringLiteral("•≡"), QStringLiteral("Bullet List (Ctrl+Shift+8)"),
                        {QStringLiteral("list"), QStringLiteral("bullet")}),
           toggleButton(QStringLiteral("1≡"), QStringLiteral("Numbered List (Ctrl+Shift+7)"),
                        {QStringLiteral("list"), QStringLiteral("ordered")}),
           toggleButton(QStringLiteral("☑"), QStringLiteral("Checklist"),
                        {QStringLiteral("list"), QStringLiteral("unchecked")}),
           toggleButton(QStringLiteral("❝"), QStringLiteral("Quote"),
                        {QStringLiteral("blockquote"), {}})});
    m_superscript = actionButton(QStringLiteral("x²"), QStringLiteral("Superscript (Ctrl+.)"),
                                 &Fields::onSuperscript, false);
    m_subscript = actionButton(QStringLiteral("x₂"), QStringLiteral("Subscript (Ctrl+,)"),
                               &Fields::onSubscript, false);
    group({m_superscript, m_subscript});
    group({actionButton(QStringLiteral("÷"), QStringLiteral("Fraction (Ctrl+/)"),
                        &Fields::onFraction, false),
           actionButton(QStringLiteral("√"), QStringLiteral("Root (Ctrl+Shift+?)"), &Fields::onRoot,
                        false),
           actionButton(QStringLiteral("∫"), QStringLiteral("Integral (Ctrl+Shift+I)"),
                        &Fields::onIntegral, false),
           actionButton(QStringLiteral("[ ]"), QStringLiteral("Matrix (Ctrl+M)"), &Fields::onMatrix,
                        false)});
    m_image = actionButton({}, QStringLiteral("Insert Image"), &Fields::onInsertImage);
    m_autoFormat = actionButton({}, QString(), &Fields::onToggleAutoFormat);
    group(
        {actionButton(QStringLiteral("▦"), QStringLiteral("Insert Table"), &Fields::onInsertTable),
         m_image, m_autoFormat},
        true);
    for (QToolButton *button : std::as_const(m_buttons)) {
        button->installEventFilter(this);
        markArrowKeys(button);
    }
    setFields(m_fields);
}

void CustomQuillToolbar::setFields(Fields fields)
{
    m_fields = std::move(fields);
    QObject::disconnect(m_controllerConnection);
    QObject::disconnect(m_focusConnection);
    if (m_fields.focusNode) {
        // A field made anew, or put elsewhere in the Tab order, takes the toolbar along as it
        // takes the focus.
        m_focusConnection = connect(m_fields.focusNode, &richtext::FocusNode::focusChanged, this,
                                    [this](bool hasFocus) {
                                        if (hasFocus) {
                                            placeAfterField();
                                        }
                                    });
    }
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        it.key()->setEnabled(bool(m_fields.*(it.value())));
    }
    setHighlighted(m_superscript, m_fields.isSuperscript);
    setHighlighted(m_subscript, m_fields.isSubscript);
    // Left out without a way to insert one; a picture being inserted takes no other press.
    m_image->setVisible(bool(m_fields.onInsertImage));
    m_image->setEnabled(m_fields.onInsertImage && !m_fields.insertingImage);
    if (m_fields.insertingImage && !m_imageBusy) {
        m_imageBusy = new QProgressBar(m_image);
        m_imageBusy->setObjectName(QStringLiteral("insertingImage"));
        m_imageBusy->setRange(0, 0);
        m_imageBusy->setTextVisible(false);
        m_imageBusy->setToolTip(QStringLiteral("Inserting the picture…"));
        setSpinnerLook(m_imageBusy, SpinnerLook::OnPage);
        m_imageBusy->setGeometry(4, kButtonSize - 7, kButtonSize - 8, 4);
        m_imageBusy->show();
    } else if (!m_fields.insertingImage) {
        delete m_imageBusy;
    }
    drawnIcon(m_image, IconKind::Image);
    m_autoFormat->setToolTip(m_fields.autoFormat ? QStringLiteral("Auto-format ON")
                                                 : QStringLiteral("Auto-format OFF"));
    setHighlighted(m_autoFormat, m_fields.autoFormat);
    drawnIcon(m_autoFormat, IconKind::Sparkles);
    if (!m_current || !reachable().contains(m_current)) {
        const QList<QToolButton *> buttons = reachable();
        makeTabStop(buttons.isEmpty() ? nullptr : buttons.constFirst());
    }
    placeAfterField();
    if (m_fields.controller) {
        m_controllerConnection = connect(m_fields.controller, &richtext::Controller::changed, this,
                                         [this] { refreshToggles(); });
    }
    refreshToggles();
}

QToolButton *CustomQuillToolbar::button(const QString &tooltip) const
{
    const auto buttons = findChildren<QToolButton *>();
    for (QToolButton *candidate : buttons) {
        if (candidate->toolTip() == tooltip && !candidate->isHidden()) {
            return candidate;
        }
    }
    return nullptr;
}

bool CustomQuillToolbar::isHighlighted(const QToolButton *button)
{
    return button && button->property(kHighlightedProperty).toBool();
}

void CustomQuillToolbar::setHighlighted(QToolButton *button, bool highlighted)
{
    if (button->property(kHighlightedProperty).toBool() == highlighted) {
        return;
    }
    button->setProperty(kHighlightedProperty, highlighted);
    // Re-polish so that the style sheet picks up the property.
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

QToolButton *CustomQuillToolbar::buildButton(const QString &label, const QString &tooltip,
                                             bool iconLike)
{
    auto *button = new QToolButton;
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setText(label);
    button->setToolTip(tooltip);
    // One button of the toolbar is reached by Tab (makeTabStop); a click leaves the focus (and the
    // caret) in the text it formats.
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPointSize(iconLike ? 14 : 18);
    font.setBold(!iconLike);
    button->setFont(font);
    button->setProperty(kHighlightedProperty, false);
    button->setStyleSheet(buttonStyle());
    return button;
}

QToolButton *CustomQuillToolbar::actionButton(const QString &label, const QString &tooltip,
                                              Callback Fields::*callback, bool iconLike)
{
    QToolButton *button = buildButton(label, tooltip, iconLike);
    m_actions.insert(button, callback);
    connect(button, &QToolButton::clicked, this, [this, callback] {
        // A copy: the callback may hand the toolbar new fields, its own among them.
        const Callback action = m_fields.*callback;
        if (!action) {
            return;
        }
        const QPointer<CustomQuillToolbar> self(this);
        // The callback may open a dialog and run on; the focus goes back at once.
        action();
        if (self) {
            self->giveFocus();
        }
    });
    return button;
}

QToolButton *CustomQuillToolbar::toggleButton(const QString &label, const QString &tooltip,
                                              const Toggle &toggle)
{
    QToolButton *button = buildButton(label, tooltip, true);
    m_toggles.insert(button, toggle);
    connect(button, &QToolButton::clicked, this, [this, toggle] { press(toggle); });
    return button;
}

bool CustomQuillToolbar::isOn(const Toggle &toggle) const
{
    if (!m_fields.controller) {
        return false;
    }
    const QJsonObject style = m_fields.controller->selectionStyle();
    if (!style.contains(toggle.key)) {
        return false;
    }
    if (toggle.listValue.isEmpty()) {
        return true;
    }
    const QString value = style.value(toggle.key).toString();
    if (toggle.listValue == QLatin1String("unchecked")) {
        return value == QLatin1String("unchecked") || value == QLatin1String("checked");
    }
    return value == toggle.listValue;
}

void CustomQuillToolbar::press(const Toggle &toggle)
{
    if (m_fields.controller) {
        const QJsonValue value = isOn(toggle)                 ? QJsonValue(QJsonValue::Null)
                                 : toggle.listValue.isEmpty() ? QJsonValue(true)
                                                              : QJsonValue(toggle.listValue);
        m_fields.controller->formatSelection(toggle.key, value);
    }
    refreshToggles();
    giveFocus();
}

void CustomQuillToolbar::refreshToggles()
{
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it) {
        setHighlighted(it.key(), isOn(it.value()));
    }
}

void CustomQuillToolbar::giveFocus()
{
    if (m_fields.focusNode) {
        m_fields.focusNode->requestFocus();
    }
}

QList<QToolButton *> CustomQuillToolbar::reachable() const
{
    QList<QToolButton *> buttons;
    for (QToolButton *button : m_buttons) {
        if (!button->isHidden() && button->isEnabled()) {
            buttons.append(button);
        }
    }
    return buttons;
}

void CustomQuillToolbar::makeTabStop(QToolButton *button)
{
    if (m_current == button) {
        return;
    }
    if (m_current) {
        m_current->setFocusPolicy(Qt::NoFocus);
    }
    m_current = button;
    if (m_current) {
        m_current->setFocusPolicy(Qt::TabFocus);
        placeAfterField();
    }
}

void CustomQuillToolbar::placeAfterField()
{
    QWidget *field = m_fields.focusNode ? m_fields.focusNode->widget() : nullptr;
    if (!m_current || !field || field->window() != window()) {
        return;
    }
    // Already there: the first stop after the field (and what the field holds) is the toolbar's.
    QWidget *next = field->nextInFocusChain();
    while (next != field && next != m_current &&
           ((next->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || field->isAncestorOf(next))) {
        next = next->nextInFocusChain();
    }
    if (next != m_current) {
        placeTabStopsAfter(m_current, field);
    }
}

void CustomQuillToolbar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    placeAfterField();
}

bool CustomQuillToolbar::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QToolButton *>(watched);
    if (!button || !m_buttons.contains(button)) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusIn) {
        // The button reached last is the one Tab comes back to.
        makeTabStop(button);
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QList<QToolButton *> buttons = reachable();
        const qsizetype at = buttons.indexOf(button);
        if (at < 0 || buttons.isEmpty() || key->modifiers() & ~Qt::KeypadModifier) {
            return QWidget::eventFilter(watched, event);
        }
        qsizetype to = -1;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            to = (at + buttons.size() - 1) % buttons.size();
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            to = (at + 1) % buttons.size();
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = buttons.size() - 1;
            break;
        default:
            return QWidget::eventFilter(watched, event);
        }
        makeTabStop(buttons.at(to));
        buttons.at(to)->setFocus(Qt::TabFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
