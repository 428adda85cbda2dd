#include "controls/editor_toolbar.h"

#include "constants/colors.h"
#include "controls/icons.h"

#include "controls/theme.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVariant>

namespace {

constexpr int kButtonSize = 44;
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
    line->setFixedSize(1, 24);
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
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(10, 0, 10, 1);
    m_scroll = new QScrollArea(this);
    // Tab stops at the buttons, which the area scrolls to, not at the area.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSurface(m_scroll, Surface::Transparent);
    outer->addWidget(m_scroll);
    rebuild();
}

void CustomQuillToolbar::setFields(Fields fields)
{
    m_fields = std::move(fields);
    rebuild();
}

QToolButton *CustomQuillToolbar::button(const QString &tooltip) const
{
    if (!m_row) {
        return nullptr;
    }
    const auto buttons = m_row->findChildren<QToolButton *>();
    for (QToolButton *candidate : buttons) {
        if (candidate->toolTip() == tooltip) {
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

void CustomQuillToolbar::rebuild()
{
    QObject::disconnect(m_controllerConnection);
    m_toggles.clear();
    // The old row may be the sender of the click that led here: it goes later.
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("toolbarRow"));
    setSurface(row, Surface::Transparent);
    m_row = row;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const Fields &f = m_fields;
    std::vector<std::vector<QToolButton *>> groups;
    groups.push_back({
        buildActionButton(QStringLiteral("↶"), QStringLiteral("Undo (Ctrl+Z)"), f.onUndo, false,
                          true),
        buildActionButton(QStringLiteral("↷"), QStringLiteral("Redo (Ctrl+Y)"), f.onRedo, false,
                          true),
    });
    groups.push_back({
        buildToggleButton(QStringLiteral("B"), QStringLiteral("Bold (Ctrl+B)"),
                          {QStringLiteral("bold"), {}}),
        buildToggleButton(QStringLiteral("I"), QStringLiteral("Italic (Ctrl+I)"),
                          {QStringLiteral("italic"), {}}),
        buildToggleButton(QStringLiteral("U"), QStringLiteral("Underline (Ctrl+U)"),
                          {QStringLiteral("underline"), {}}),
        buildToggleButton(QStringLiteral("S"), QStringLiteral("Strikethrough"),
                          {QStringLiteral("strike"), {}}),
    });
    groups.push_back({
        buildActionButton(QStringLiteral("A"), QStringLiteral("Text Color"), f.onTextColor, false,
                          true),
        buildActionButton(QStringLiteral("◧"), QStringLiteral("Background Color"),
                          f.onBackgroundColor, false, true),
        buildActionButton(QStringLiteral("Aa"), QStringLiteral("Font Size"), f.onFontSize, false,
                          true),
    });
    groups.push_back({
        buildToggleButton(QStringLiteral("•≡"), QStringLiteral("Bullet List (Ctrl+Shift+8)"),
                          {QStringLiteral("list"), QStringLiteral("bullet")}),
        buildToggleButton(QStringLiteral("1≡"), QStringLiteral("Numbered List (Ctrl+Shift+7)"),
                          {QStringLiteral("list"), QStringLiteral("ordered")}),
        buildToggleButton(QStringLiteral("☑"), QStringLiteral("Checklist"),
                          {QStringLiteral("list"), QStringLiteral("unchecked")}),
        buildToggleButton(QStringLiteral("❝"), QStringLiteral("Quote"),
                          {QStringLiteral("blockquote"), {}}),
    });
    groups.push_back({
        buildActionButton(QStringLiteral("x²"), QStringLiteral("Superscript (Ctrl+.)"),
                          f.onSuperscript, f.isSuperscript),
        buildActionButton(QStringLiteral("x₂"), QStringLiteral("Subscript (Ctrl+,)"), f.onSubscript,
                          f.isSubscript),
    });
    groups.push_back({
        buildActionButton(QStringLiteral("÷"), QStringLiteral("Fraction (Ctrl+/)"), f.onFraction),
        buildActionButton(QStringLiteral("√"), QStringLiteral("Root (Ctrl+Shift+?)"), f.onRoot),
        buildActionButton(QStringLiteral("∫"), QStringLiteral("Integral (Ctrl+Shift+I)"),
                          f.onIntegral),
        buildActionButton(QStringLiteral("[ ]"), QStringLiteral("Matrix (Ctrl+M)"), f.onMatrix),
    });
    std::vector<QToolButton *> lastGroup = {buildActionButton(
        QStringLiteral("▦"), QStringLiteral("Insert Table"), f.onInsertTable, false, true)};
    if (f.onInsertImage) {
        QToolButton *image = drawnIcon(
            buildActionButton({}, QStringLiteral("Insert Image"), f.onInsertImage, false, true),
            IconKind::Image);
        if (f.insertingImage) {
            image->setEnabled(false);
            auto *busy = new QProgressBar(image);
            busy->setObjectName(QStringLiteral("insertingImage"));
            busy->setRange(0, 0);
            busy->setTextVisible(false);
            busy->setToolTip(QStringLiteral("Inserting the picture…"));
            setSpinnerLook(busy, SpinnerLook::OnPage);
            busy->setGeometry(4, kButtonSize - 7, kButtonSize - 8, 4);
        }
        lastGroup.push_back(image);
    }
    groups.push_back(lastGroup);

    // Groups are spread over the width, at least 10 pixels apart.
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            layout->addSpacing(10);
            layout->addStretch(1);
        }
        for (QToolButton *button : groups[g]) {
            button->setParent(row);
            layout->addWidget(button, 0, Qt::AlignVCenter);
        }
        layout->addSpacing(8);
        QFrame *line = divider(row);
        layout->addWidget(line, 0, Qt::AlignVCenter);
        layout->addSpacing(8);
    }
    layout->addSpacing(16);
    QToolButton *autoFormat = drawnIcon(
        buildActionButton(
            {}, f.autoFormat ? QStringLiteral("Auto-format ON") : QStringLiteral("Auto-format OFF"),
            f.onToggleAutoFormat, f.autoFormat, true),
        IconKind::Sparkles);
    autoFormat->setParent(row);
    layout->addWidget(autoFormat, 0, Qt::AlignVCenter);

    row->setMinimumWidth(row->sizeHint().width());
    m_scroll->setWidget(row);
    setFixedHeight(kButtonSize + 16 + m_scroll->horizontalScrollBar()->sizeHint().height());

    if (f.controller) {
        m_controllerConnection = connect(f.controller, &richtext::Controller::changed, this,
                                         [this] { refreshToggles(); });
    }
    refreshToggles();
}

QToolButton *CustomQuillToolbar::buildButton(const QString &label, const QString &tooltip,
                                             bool enabled, bool highlighted, bool iconLike)
{
    auto *button = new QToolButton;
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setText(label);
    button->setToolTip(tooltip);
    // Tab reaches it; a click leaves the focus (and the caret) in the text it formats.
    button->setFocusPolicy(Qt::TabFocus);
    button->setEnabled(enabled);
    QFont font = button->font();
    font.setPointSize(iconLike ? 14 : 18);
    font.setBold(!iconLike);
    button->setFont(font);
    button->setProperty(kHighlightedProperty, highlighted);
    button->setStyleSheet(buttonStyle());
    return button;
}

QToolButton *CustomQuillToolbar::buildActionButton(const QString &label, const QString &tooltip,
                                                   const Callback &callback, bool highlighted,
                                                   bool iconLike)
{
    QToolButton *button = buildButton(label, tooltip, bool(callback), highlighted, iconLike);
    if (callback) {
        connect(button, &QToolButton::clicked, this, [this, callback] {
            const QPointer<CustomQuillToolbar> self(this);
            // The callback may open a dialog and run on; the focus goes back at once.
            callback();
            if (self) {
                self->giveFocus();
            }
        });
    }
    return button;
}

QToolButton *CustomQuillToolbar::buildToggleButton(const QString &label, const QString &tooltip,
                                                   const Toggle &toggle)
{
    QToolButton *button = buildButton(label, tooltip, true, false, true);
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
