/*
 * Gives a screen's rich-text fields one shared set of input tools: typing modes, live formatting,
 * choosers, equation dialogs, tables, images, a toolbar and shortcuts. Fields are registered
 * first; their change signals then feed the one formatter and the one set of typing modes.
 * Commands from the toolbar, the symbol palette and the shortcuts act on the active field, which
 * is the first one registered until setActiveField names another. The toolbar holds a copy of the
 * kit's state, so code that changes that state calls refreshToolbar afterwards. Choosers and
 * insertions are coroutines: the kit may be destroyed while they wait, so they test a QPointer to
 * it before touching members again.
 */
#include "providers/math_input_kit.h"

#include "constants/colors.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "providers/keyboard_intents.h"
#include "providers/symbol_palette.h"
#include "providers/table_editor_dialog.h"
#include "providers/table_embed.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"
#include "ui/navigator.h"

#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMathKit, "tundro.math_kit")

namespace {

constexpr int kSwatchSize = 40;
constexpr int kSwatchSpacing = 8;
constexpr int kSwatchesPerRow = 4;

// Attribute names under which the formatting is stored in the document. Setting and removing must
// use the same name, or "normal" and "transparent" would leave the old value in place.
const QString kSizeKey = QStringLiteral("size");
const QString kBackgroundKey = QStringLiteral("background");
const QString kColorKey = QStringLiteral("color");

// The frame of a chooser: a title over its entries; an entry closes it with its value.
class ChooserDialog final : public QFrame
{
public:
    ChooserDialog(const QString &title, QWidget *parent = nullptr)
        : QFrame(parent)
    {
        setObjectName(QStringLiteral("chooser"));
        setAttribute(Qt::WA_StyledBackground);
        setSurface(this, Surface::Card);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(12);
        auto *heading = new QLabel(title, this);
        // The title is shown literally; the label's automatic detection could otherwise take one
        // with markup characters for rich text.
        heading->setTextFormat(Qt::PlainText);
        QFont font = heading->font();
        font.setPixelSize(20);
        font.setBold(true);
        heading->setFont(font);
        layout->addWidget(heading);
    }

    // The cast holds because the constructor installs a QVBoxLayout; it must change along with the
    // layout made there.
    QVBoxLayout *body() const { return static_cast<QVBoxLayout *>(layout()); }

    // Closes the dialog through its navigator and hands over the value, which is what the chooser
    // function waiting on showDialog receives. Without a navigator nothing happens.
    void choose(const QVariant &value)
    {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->removeRoute(this, value);
        }
    }
};

QString colorText(const QColor &color)
{
    // "#" and the red, green and blue as six lower-case hexadecimal digits.
    return color.name(QColor::HexRgb).toLower();
}

QToolButton *makeSwatch(const Swatch &swatch, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(kSwatchSize, kSwatchSize);
    button->setToolTip(swatch.name);
    button->setAccessibleName(swatch.name);
    button->setCursor(Qt::PointingHandCursor);
    // colorText drops the alpha channel, so a fully transparent colour would come out as "#000000"
    // and be painted black; it is named in words instead.
    const QString fill =
        swatch.color.alpha() == 0 ? QStringLiteral("transparent") : colorText(swatch.color);
    // The first arg call fills %1 and %2 together, the second fills the %3 that is left, so the
    // order of the calls matters.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; "
                                         "border-radius: %3px; }")
                              .arg(fill, Colors::disabled.name())
                              .arg(Radius::small));
    return button;
}

} // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The transparent entry stands for no background: applyBackgroundColor removes the
// attribute for it.
const QList<Swatch> &backgroundSwatches()
{
    static const QList<Swatch> swatches = {
        {QStringLiteral("transparent"), QColor(Qt::transparent)},
        {QStringLiteral("light yellow"), QColor(0xff, 0xf9, 0xc4)},
        {QStringLiteral("light blue"), QColor(0xbb, 0xde, 0xfb)},
        {QStringLiteral("light green"), QColor(0xc8, 0xe6, 0xc9)},
        {QStringLiteral("light orange"), QColor(0xff, 0xe0, 0xb2)},
        {QStringLiteral("light pink"), QColor(0xf8, 0xbb, 0xd0)},
        {QStringLiteral("light grey"), QColor(0xe0, 0xe0, 0xe0)},
    };
    return swatches;
}

const QList<Swatch> &textColorSwatches()
{
    static const QList<Swatch> swatches = {
        {QStringLiteral("black"), QColor(0x00, 0x00, 0x00)},
        {QStringLiteral("red"), QColor(0xf4, 0x43, 0x36)},
        {QStringLiteral("blue"), QColor(0x21, 0x96, 0xf3)},
        {QStringLiteral("green"), QColor(0x4c, 0xaf, 0x50)},
        {QStringLiteral("orange"), QColor(0xff, 0x98, 0x00)},
        {QStringLiteral("purple"), QColor(0x9c, 0x27, 0xb0)},
        {QStringLiteral("brown"), QColor(0x79, 0x55, 0x48)},
        {QStringLiteral("grey"), QColor(0x9e, 0x9e, 0x9e)},
    };
    return swatches;
}

const QStringList &fontSizeChoices()
{
    static const QStringList choices = {QStringLiteral("small"), QStringLiteral("normal"),
                                        QStringLiteral("large"), QStringLiteral("huge")};
    return choices;
}

// The choices come by value because a coroutine keeps its own copy of such parameters while it
// waits; a reference could outlive the caller's list. A missing navigator gives nullopt, the same
// answer as a dialog closed without a choice.
QCoro::Task<std::optional<QString>> showFontSizeChooser(QWidget *context, QStringList choices)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        qCWarning(lcMathKit) << "no navigator to show the font size chooser in";
        co_return std::nullopt;
    }
    auto *dialog = new ChooserDialog(QStringLiteral("Select Font Size"));
    for (const QString &choice : std::as_const(choices)) {
        auto *entry = new QPushButton(choice, dialog);
        // A choice that is a positive whole number is shown in that size, so "18" appears 18
        // pixels high. Names such as "small" fail the conversion and keep the button's own font.
        bool isPixels = false;
        const int pixels = choice.toInt(&isPixels);
        if (isPixels && pixels > 0) {
            QFont font = entry->font();
            font.setPixelSize(pixels);
            entry->setFont(font);
        }
        entry->setFlat(true);
        entry->setCursor(Qt::PointingHandCursor);
        entry->setStyleSheet(QStringLiteral("text-align: left; padding: 8px;"));
        // The choice is captured by copy, since the loop variable is gone by the time of the
        // click. The dialog as context ends the connection with it.
        QObject::connect(entry, &QPushButton::clicked, dialog,
                         [dialog, choice] { dialog->choose(choice); });
        dialog->body()->addWidget(entry);
    }
    const QVariant result = co_await navigator->showDialog(dialog);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

// Returns the picked colour, or nullopt when there is no navigator or the dialog closes without a
// value. Title and swatches come by value so that they last across the wait.
QCoro::Task<std::optional<QColor>> showColorChooser(QWidget *context, QString title,
                                                    QList<Swatch> swatches)
{
    Navigator *navigator = Navigator::of(context);
    if (!navigator) {
        qCWarning(lcMathKit) << "no navigator to show the colour chooser in";
        co_return std::nullopt;
    }
    auto *dialog = new ChooserDialog(title);
    // The swatches keep their spacing however wide the title makes the dialog.
    auto *swatchBox = new QWidget(dialog);
    auto *grid = new QGridLayout(swatchBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kSwatchSpacing);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    for (int i = 0; i < swatches.size(); ++i) {
        QToolButton *button = makeSwatch(swatches[i], swatchBox);
        const QColor color = swatches[i].color;
        QObject::connect(button, &QToolButton::clicked, dialog,
                         [dialog, color] { dialog->choose(QVariant::fromValue(color)); });
        // Fills the grid row by row: with four to a row, swatch 5 goes to row 1, column 1, counted
        // from 0.
        grid->addWidget(button, i / kSwatchesPerRow, i % kSwatchesPerRow);
    }
    dialog->body()->addWidget(swatchBox, 0, Qt::AlignLeft);
    const QVariant result = co_await navigator->showDialog(dialog);
    // Whether something was picked is read from the variant, not from the colour: transparent is a
    // valid pick and must not be taken for a cancelled dialog.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.value<QColor>();
}

// "normal" is the absence of the attribute, so it is removed rather than stored; any other choice
// is stored as its text.
void applyFontSize(richtext::Controller &controller, const QString &size)
{
    if (size == QLatin1String("normal")) {
        controller.removeAttribute(kSizeKey);
    } else {
        controller.formatSelection(kSizeKey, size);
    }
}

// Transparent clears the background. Storing it through colorText would lose the alpha and write
// "#000000", a black background.
void applyBackgroundColor(richtext::Controller &controller, const QColor &color)
{
    if (color.alpha() == 0) {
        controller.removeAttribute(kBackgroundKey);
    } else {
        controller.formatSelection(kBackgroundKey, colorText(color));
    }
}

// There is no clearing case here: black is stored as "#000000" like any other colour.
void applyTextColor(richtext::Controller &controller, const QColor &color)
{
    controller.formatSelection(kColorKey, colorText(color));
}

// ---- the kit ----

MathInputKit::MathInputKit(QWidget *screen, OneShotTimerFactory timers, LiveFormatRules rules)
    : QObject(screen)
    , m_screen(screen)
    , m_formatter(std::make_unique<LiveFormatter>(std::move(timers), std::move(rules)))
    , m_imagePicker(systemImagePicker(screen))
{}

// The formatter goes with the kit, and a formatting run still pending is dropped with it.
MathInputKit::~MathInputKit() = default;

// Connects a field to the formatter and the typing modes. Call it once for each field: a second
// call would connect the same handlers again and mark each insertion twice.
void MathInputKit::registerQuillController(richtext::Controller *controller,
                                           richtext::FocusNode *focusNode)
{
    // Only the first field becomes active here; later ones wait for setActiveField. That gives the
    // toolbar a target before the user has entered a field.
    if (!m_activeController) {
        m_activeController = controller;
        m_activeFocus = focusNode;
    }
    // The handlers hold guarded pointers, so one that runs after a field or focus node is gone
    // sees null instead of a dangling pointer.
    const QPointer<richtext::Controller> field = controller;
    const QPointer<richtext::FocusNode> focus = focusNode;
    auto formatIfEnabled = [this, field, focus] {
        m_formatter->formatIfEnabled(field, focus);
    };
    connect(controller, &richtext::Controller::changed, this, formatIfEnabled);
    // When the rules do not ask for focus, the focus signal is not connected and inserted text is
    // marked whether or not the field has the focus. The early return keeps the focus-bound
    // marking below from being connected as well.
    if (!m_formatter->rules().needsFocus) {
        markWithoutFocus(controller);
        return;
    }
    connect(focusNode, &richtext::FocusNode::focusChanged, this, formatIfEnabled);
    connect(controller, &richtext::Controller::documentChanged, this,
            [this, field, focus](const richtext::Delta &change) {
                // The typing modes are shared by all fields, so only text entering the focused
                // field takes their marks; text set by the program in another field stays plain.
                if (field && focus && focus->hasFocus()) {
                    markInsertedText(m_modes, *field, change);
                }
            });
}

void MathInputKit::markWithoutFocus(richtext::Controller *controller)
{
    connect(
        controller, &richtext::Controller::documentChanged, this,
        [this, field = QPointer<richtext::Controller>(controller)](const richtext::Delta &change) {
            if (field) {
                markInsertedText(m_modes, *field, change);
            }
        });
}

void MathInputKit::setActiveField(richtext::Controller *controller, richtext::FocusNode *focusNode)
{
    // An unchanged pair returns early, so repeated calls for the same field neither rebuild the
    // toolbar's fields nor emit stateChanged.
    if (m_activeController == controller && m_activeFocus == focusNode) {
        return;
    }
    m_activeController = controller;
    m_activeFocus = focusNode;
    refreshToolbar();
    Q_EMIT stateChanged();
}

void MathInputKit::refocus() const
{
    if (m_activeFocus) {
        m_activeFocus->requestFocus();
    }
}

// Hands the toolbar a newly made set of fields, because the mode flags and pointers in the old one
// are copies that do not follow the kit.
void MathInputKit::refreshToolbar()
{
    if (m_toolbar) {
        m_toolbar->setFields(toolbarFields());
    }
}

// The typing modes change first, through the free function of the same name; only then is the
// toolbar refreshed, since it copies the mode flags. Without an active field the mode stays as it
// is.
void MathInputKit::toggleSuperscript()
{
    if (!m_activeController) {
        return;
    }
    ::toggleSuperscript(m_modes, *m_activeController);
    refocus();
    refreshToolbar();
    Q_EMIT stateChanged();
}

void MathInputKit::toggleSubscript()
{
    if (!m_activeController) {
        return;
    }
    ::toggleSubscript(m_modes, *m_activeController);
    refocus();
    refreshToolbar();
    Q_EMIT stateChanged();
}

// Switches live formatting for all the kit's fields, as they share one formatter. A run already
// pending still takes place.
void MathInputKit::toggleAutoFormat()
{
    m_formatter->setAutoFormat(!m_formatter->autoFormat());
    refreshToolbar();
    Q_EMIT stateChanged();
}

// The active field is read after the wait, so the size goes to the field that is active when the
// chooser closes. A cancelled chooser changes nothing but still returns the focus to the field.
QCoro::Task<> MathInputKit::chooseFontSize()
{
    QPointer<MathInputKit> self(this);
    const std::optional<QString> size = co_await showFontSizeChooser(m_screen, m_fontSizeChoices);
    if (!self) {
        co_return;
    }
    if (size && m_activeController) {
        applyFontSize(*m_activeController, *size);
    }
    refocus();
}

QCoro::Task<> MathInputKit::chooseBackgroundColor()
{
    QPointer<MathInputKit> self(this);
    const std::optional<QColor> color = co_await showColorChooser(
        m_screen, QStringLiteral("Select Background Color"), backgroundSwatches());
    // This test must come before any member is read: the screen, and the kit with it, may have
    // been destroyed while the dialog was open.
    if (!self) {
        co_return;
    }
    if (color && m_activeController) {
        applyBackgroundColor(*m_activeController, *color);
    }
    refocus();
}

QCoro::Task<> MathInputKit::chooseTextColor()
{
    QPointer<MathInputKit> self(this);
    const std::optional<QColor> color = co_await showColorChooser(
        m_screen, QStringLiteral("Select Text Color"), textColorSwatches());
    if (!self) {
        co_return;
    }
    // As with the other choosers, both a pick and a field are needed; the field may have gone
    // during the wait.
    if (color && m_activeController) {
        applyTextColor(*m_activeController, *color);
    }
    refocus();
}

QCoro::Task<> MathInputKit::insertTable()
{
    QPointer<MathInputKit> self(this);
    const std::optional<TableData> table = co_await showTableEditorDialog(m_screen);
    if (!self || !table || !m_activeController) {
        co_return;
    }
    // The table goes in at the selection's base with a replaced length of 0, so no text is
    // removed. An embed takes one position: inserted at 5, it leaves the caret at 6.
    const int base = m_activeController->selection().base;
    m_activeController->replaceText(base, 0, makeTableEmbed(*table),
                                    richtext::Selection::collapsed(base + 1));
    refocus();
}

QCoro::Task<> MathInputKit::insertImage()
{
    QPointer<MathInputKit> self(this);
    // The target is fixed before the wait, so the image goes to the field that was active at the
    // start even if another becomes active meanwhile. A second call during an insertion returns at
    // once.
    QPointer<richtext::Controller> target = m_activeController;
    if (!target || m_insertingImage) {
        co_return;
    }
    // The working sign stays until the insertion ends, however it ends (a failing picker too).
    struct Working
    {
        QPointer<MathInputKit> kit;
        explicit Working(MathInputKit *k)
            : kit(k)
        {
            kit->m_insertingImage = true;
            kit->refreshToolbar();
        }
        ~Working()
        {
            // The kit may be gone by the time the insertion ends, so the flag is reset only while
            // it still exists.
            if (kit) {
                kit->m_insertingImage = false;
                kit->refreshToolbar();
            }
        }
        Q_DISABLE_COPY_MOVE(Working)
    };
    QString refusal;
    {
        // The inner block ends the working sign before the refusal is shown and the focus
        // returned; at function scope it would last through both.
        const Working working(this);
        QCoro::Task<QString> insertion = insertImageFromDevice(target, m_imagePicker);
        refusal = co_await std::move(insertion);
    }
    if (!self) {
        co_return;
    }
    if (!refusal.isEmpty()) {
        SnackBarHelper::showSnackBar(m_screen, refusal);
    }
    refocus();
}

void MathInputKit::insertSymbol(const QString &symbol)
{
    if (m_activeController) {
        ::insertSymbol(*m_activeController, m_activeFocus, symbol);
    }
}

// Packs what an equation dialog needs from the kit. The callbacks look the active field up when
// called, so they follow a change of field, and they do nothing or give null once the kit is gone.
EquationDialogHost MathInputKit::dialogHost() const
{
    const QPointer<const MathInputKit> self(this);
    EquationDialogHost host;
    host.context = m_screen;
    host.target = [self]() -> richtext::Controller * {
        return self ? self->m_activeController.data() : nullptr;
    };
    host.refocus = [self] {
        if (self) {
            self->refocus();
        }
    };
    host.dialogOpen = m_dialogOpen;
    host.dialogOpenChanged = [self] {
        if (self) {
            // The guarded pointer is to a const kit because this method is const, while the signal
            // is not; the cast only serves to emit it.
            Q_EMIT const_cast<MathInputKit *>(self.data())->stateChanged();
        }
    };
    return host;
}

// The leading :: picks the free function; without it the method would name itself. The three
// methods below work the same way.
void MathInputKit::openFractionDialog()
{
    ::openFractionDialog(dialogHost());
}

void MathInputKit::openRootBuilderDialog()
{
    ::openRootBuilderDialog(dialogHost());
}

void MathInputKit::openMatrixDialog()
{
    ::openMatrixDialog(dialogHost());
}

void MathInputKit::openIntegrationDialog()
{
    ::openIntegrationDialog(dialogHost());
}

// Does nothing, and leaves the focus where it is, when there is no field or no step to undo; redo
// follows the same rule.
void MathInputKit::undo()
{
    if (m_activeController && m_activeController->hasUndo()) {
        m_activeController->undo();
        refocus();
    }
}

void MathInputKit::redo()
{
    if (m_activeController && m_activeController->hasRedo()) {
        m_activeController->redo();
        refocus();
    }
}

// The attribute counts as set when the selection's style contains the key, whatever its value; it
// is then removed, and otherwise set to true.
void MathInputKit::toggleInlineAttribute(const QString &key)
{
    if (!m_activeController) {
        return;
    }
    if (m_activeController->selectionStyle().contains(key)) {
        m_activeController->removeAttribute(key);
    } else {
        m_activeController->formatSelection(key, true);
    }
    refocus();
}

// The list kinds share one attribute, so they exclude each other. On a "bullet" list, asking for
// "bullet" removes the list, while asking for "ordered" replaces the kind in one step.
void MathInputKit::toggleList(const QString &kind)
{
    if (!m_activeController) {
        return;
    }
    const QString list = QStringLiteral("list");
    if (m_activeController->selectionStyle().value(list).toString() == kind) {
        m_activeController->removeAttribute(list);
    } else {
        m_activeController->formatSelection(list, kind);
    }
    refocus();
}

// Makes a snapshot of the kit for the toolbar: flags are copied as they are now, while the
// callbacks reach the live kit through a guarded pointer. Operations that act at once use run;
// those that open a dialog or picker use start or later.
CustomQuillToolbar::Fields MathInputKit::toolbarFields() const
{
    CustomQuillToolbar::Fields fields;
    fields.controller = m_activeController;
    fields.focusNode = m_activeFocus;
    const QPointer<MathInputKit> self(const_cast<MathInputKit *>(this));
    auto run = [self](void (MathInputKit::*operation)()) {
        return [self, operation] {
            if (self) {
                (self->*operation)();
            }
        };
    };
    // The toolbar gives the field the focus right after a press; a dialog opened on the next
    // turn of the event loop takes it from there, so that typing goes into the dialog and not
    // into the field beneath it.
    auto start = [self](QCoro::Task<> (MathInputKit::*operation)()) {
        return [self, operation] {
            QTimer::singleShot(0, self, [self, operation] {
                if (self) {
                    // Runs on by itself; the kit checks that it still exists after each wait.
                    (self->*operation)();
                }
            });
        };
    };
    // The equation dialogs open on the next turn as well.
    auto later = [self](void (MathInputKit::*operation)()) {
        return [self, operation] {
            QTimer::singleShot(0, self, [self, operation] {
                if (self) {
                    (self->*operation)();
                }
            });
        };
    };
    fields.onFraction = later(&MathInputKit::openFractionDialog);
    fields.onRoot = later(&MathInputKit::openRootBuilderDialog);
    fields.onMatrix = later(&MathInputKit::openMatrixDialog);
    fields.onIntegral = later(&MathInputKit::openIntegrationDialog);
    fields.onSuperscript = run(&MathInputKit::toggleSuperscript);
    fields.onSubscript = run(&MathInputKit::toggleSubscript);
    fields.isSuperscript = m_modes.superscriptMode;
    fields.isSubscript = m_modes.subscriptMode;
    fields.onInsertTable = start(&MathInputKit::insertTable);
    // Without the image option the callback stays unset, and the insertion flag is not passed on;
    // the undo option below works in the same way.
    if (m_toolbarImage) {
        fields.onInsertImage = start(&MathInputKit::insertImage);
        fields.insertingImage = m_insertingImage;
    }
    fields.onToggleAutoFormat = run(&MathInputKit::toggleAutoFormat);
    fields.autoFormat = m_formatter->autoFormat();
    fields.onTextColor = start(&MathInputKit::chooseTextColor);
    fields.onBackgroundColor = start(&MathInputKit::chooseBackgroundColor);
    fields.onFontSize = start(&MathInputKit::chooseFontSize);
    if (m_toolbarUndo) {
        fields.onUndo = run(&MathInputKit::undo);
        fields.onRedo = run(&MathInputKit::redo);
    }
    return fields;
}

// The two options are stored before toolbarFields reads them, and kept so that later refreshes
// offer the same buttons. The kit remembers one toolbar: after a second call, refreshes go to the
// newer one.
CustomQuillToolbar *MathInputKit::buildToolbar(QWidget *parent, bool withUndo, bool withImage)
{
    m_toolbarUndo = withUndo;
    m_toolbarImage = withImage;
    m_toolbar = new CustomQuillToolbar(toolbarFields(), parent);
    return m_toolbar;
}

SymbolPalette *MathInputKit::buildSymbolGrid(QWidget *parent)
{
    auto *palette = new SymbolPalette(parent);
    connect(palette, &SymbolPalette::symbolTapped, this, &MathInputKit::insertSymbol);
    return palette;
}

// Binds only the superscript and subscript modes, for a key map that needs no equation dialogs.
// The actions hold a guarded pointer, so the key map may outlive the kit.
void MathInputKit::bindTypingModeShortcuts(KeyMap &keyMap)
{
    const QPointer<MathInputKit> self(this);
    keyMap.bind(Intent::ToggleSuperscriptIntent, [self] {
        if (self) {
            self->toggleSuperscript();
        }
    });
    keyMap.bind(Intent::ToggleSubscriptIntent, [self] {
        if (self) {
            self->toggleSubscript();
        }
    });
}

// Includes the typing mode shortcuts, so a caller need not bind those separately. The dialogs open
// directly here, without the toolbar's delay to the next turn of the event loop.
void MathInputKit::bindShortcuts(KeyMap &keyMap)
{
    bindTypingModeShortcuts(keyMap);
    const QPointer<MathInputKit> self(this);
    auto bind = [&keyMap, self](Intent intent, void (MathInputKit::*operation)()) {
        keyMap.bind(intent, [self, operation] {
            if (self) {
                (self->*operation)();
            }
        });
    };
    bind(Intent::ToggleInsertFractionIntent, &MathInputKit::openFractionDialog);
    bind(Intent::RootInsertIntent, &MathInputKit::openRootBuilderDialog);
    bind(Intent::MatricIntent, &MathInputKit::openMatrixDialog);
    bind(Intent::IntegrationIntent, &MathInputKit::openIntegrationDialog);
}

// Undo, redo, inline styles and lists are bound separately from bindShortcuts, so a screen that
// wants both sets calls both.
void MathInputKit::bindFormattingShortcuts(KeyMap &keyMap)
{
    const QPointer<MathInputKit> self(this);
    // The actions are functions taking the kit rather than method pointers, because some of them
    // pass an argument such as "bold" or "bullet". Each runs only while the kit exists.
    auto bind = [&keyMap, self](Intent intent, std::function<void(MathInputKit &)> action) {
        keyMap.bind(intent, [self, action = std::move(action)] {
            if (self) {
                action(*self);
            }
        });
    };
    bind(Intent::UndoIntent, [](MathInputKit &kit) { kit.undo(); });
    bind(Intent::RedoIntent, [](MathInputKit &kit) { kit.redo(); });
    bind(Intent::ToggleBoldIntent,
         [](MathInputKit &kit) { kit.toggleInlineAttribute(QStringLiteral("bold")); });
    bind(Intent::ToggleItalicIntent,
         [](MathInputKit &kit) { kit.toggleInlineAttribute(QStringLiteral("italic")); });
    bind(Intent::ToggleUnderlineIntent,
         [](MathInputKit &kit) { kit.toggleInlineAttribute(QStringLiteral("underline")); });
    bind(Intent::ToggleBulletListIntent,
         [](MathInputKit &kit) { kit.toggleList(QStringLiteral("bullet")); });
    bind(Intent::ToggleNumberedListIntent,
         [](MathInputKit &kit) { kit.toggleList(QStringLiteral("ordered")); });
}
