#pragma once

#include "controls/editor_toolbar.h"
#include "providers/equation_dialogs.h"
#include "providers/image_embed.h"
#include "providers/live_formatting.h"
#include "providers/super_sub_typing.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class KeyMap;
class SymbolPalette;

// One swatch of the colour choosers.
struct Swatch
{
    QString name;
    QColor color; // fully transparent: the swatch that removes the colour
};

// "transparent", then the light background colours.
const QList<Swatch> &backgroundSwatches();
// Black, then the text colours.
const QList<Swatch> &textColorSwatches();
// "small", "normal", "large", "huge".
const QStringList &fontSizeChoices();

// The choosers as in-window dialogs over context's screen. Each completes with the entry
// tapped, or none when it was closed by a tap outside (or there is no navigator to show it in).
// The font-size chooser lists choices; a size given in pixels ("18") is drawn at that size.
QCoro::Task<std::optional<QString>> showFontSizeChooser(QWidget *context,
                                                        QStringList choices = fontSizeChoices());
QCoro::Task<std::optional<QColor>> showColorChooser(QWidget *context, QString title,
                                                    QList<Swatch> swatches);

// What a choice does to the controller's selection: "normal" removes "size", another size
// sets it; a transparent background removes "background"; colours are stored as "#rrggbb".
void applyFontSize(richtext::Controller &controller, const QString &size);
void applyBackgroundColor(richtext::Controller &controller, const QColor &color);
void applyTextColor(richtext::Controller &controller, const QColor &color);

// The math-input kit of one editor screen: the typing modes, live formatting, the one equation
// dialog at a time, the choosers and insert actions, the toolbar, the palette and the
// shortcuts, all acting on the editor's active rich-text field. The screen creates it, hooks
// each of its fields with registerQuillController and keeps it as long as it is shown.
class MathInputKit final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MathInputKit)

public:
    // screen: the editor screen; dialogs open over it. timers: the live-formatting timers
    // (tests step fake ones). rules: what sets the editor's live formatting apart.
    explicit MathInputKit(QWidget *screen, OneShotTimerFactory timers = {},
                          LiveFormatRules rules = {});
    ~MathInputKit() override;

    // Hooks one field to the kit: live formatting follows its text, selection and focus, and
    // text entering it while it has the focus is marked by the typing modes. With rules that
    // need no focus, formatting follows the text and selection only and all text entering the
    // field is marked.
    void registerQuillController(richtext::Controller *controller, richtext::FocusNode *focusNode);
    // A second marking listener that marks text entering the field whether or not it has the
    // focus (an editor with a single field: a palette symbol typed with the focus elsewhere).
    void markWithoutFocus(richtext::Controller *controller);

    // The field the toolbar, palette, dialogs and typing modes act on (the first registered
    // field until another is made active).
    void setActiveField(richtext::Controller *controller, richtext::FocusNode *focusNode);
    richtext::Controller *activeController() const { return m_activeController; }
    richtext::FocusNode *activeFocusNode() const { return m_activeFocus; }

    const TypingModes &modes() const { return m_modes; }
    bool superscriptMode() const { return m_modes.superscriptMode; }
    bool subscriptMode() const { return m_modes.subscriptMode; }
    bool autoFormat() const { return m_formatter->autoFormat(); }
    // Set while one of the four equation dialogs is open; shared with the dialogs.
    bool dialogOpen() const { return *m_dialogOpen; }
    const std::shared_ptr<bool> &dialogOpenFlag() const { return m_dialogOpen; }
    LiveFormatter &formatter() const { return *m_formatter; }

    // ---- operations ----
    void toggleSuperscript();
    void toggleSubscript();
    void toggleAutoFormat();
    QCoro::Task<> chooseFontSize();
    QCoro::Task<> chooseBackgroundColor();
    QCoro::Task<> chooseTextColor();
    QCoro::Task<> insertTable();
    // Insert Image: a picture file at the active field's caret; a file refused (no picture by its
    // bytes, unreadable, too large) changes nothing and its message shows in a snack bar. While
    // the file is read the toolbar shows that it is working and takes no second picture.
    QCoro::Task<> insertImage();
    bool isInsertingImage() const { return m_insertingImage; }
    void insertSymbol(const QString &symbol);
    // The four equation dialogs, one at a time: each does nothing while one is open.
    void openFractionDialog();
    void openRootBuilderDialog();
    void openMatrixDialog();
    void openIntegrationDialog();
    // Undo, redo and the bold, italic and underline toggles on the active field.
    void undo();
    void redo();
    void toggleInlineAttribute(const QString &key);
    // The bullet or numbered list ("bullet", "ordered") on the active field's lines, as the
    // toolbar's list buttons do it.
    void toggleList(const QString &kind);

    // The sizes the font-size chooser offers (fontSizeChoices() unless the screen sets others).
    void setFontSizeChoices(QStringList choices) { m_fontSizeChoices = std::move(choices); }

    // The picture picker of Insert Image (the platform's file dialog by default).
    void setImagePicker(ImagePicker picker) { m_imagePicker = std::move(picker); }

    // ---- parts of the screen ----
    // The toolbar over the active field, kept up to date by the kit. withUndo passes Undo and
    // Redo; withImage offers Insert Image.
    CustomQuillToolbar *buildToolbar(QWidget *parent, bool withUndo = false, bool withImage = true);
    CustomQuillToolbar *toolbar() const { return m_toolbar; }
    // The symbol palette; a tap inserts into the active field.
    SymbolPalette *buildSymbolGrid(QWidget *parent);

    // Binds the typing modes and the four equation dialogs (Ctrl+. , Ctrl+, , Ctrl+/ ,
    // Ctrl+Shift+? , Ctrl+M, Ctrl+Shift+I).
    void bindShortcuts(KeyMap &keyMap);
    // Only the two typing modes.
    void bindTypingModeShortcuts(KeyMap &keyMap);
    // Undo, redo, bold, italic and underline (Ctrl+Z, Ctrl+Y, Ctrl+B, Ctrl+I, Ctrl+U) and the
    // two lists of the toolbar's tooltips (Ctrl+Shift+8, Ctrl+Shift+7).
    void bindFormattingShortcuts(KeyMap &keyMap);

Q_SIGNALS:
    // The modes, auto-format, the dialog flag or the active field changed.
    void stateChanged();

private:
    void refocus() const;
    EquationDialogHost dialogHost() const;
    void refreshToolbar();
    CustomQuillToolbar::Fields toolbarFields() const;

    QPointer<QWidget> m_screen;
    std::unique_ptr<LiveFormatter> m_formatter;
    TypingModes m_modes;
    std::shared_ptr<bool> m_dialogOpen = std::make_shared<bool>(false);
    QPointer<richtext::Controller> m_activeController;
    QPointer<richtext::FocusNode> m_activeFocus;
    QPointer<CustomQuillToolbar> m_toolbar;
    bool m_toolbarUndo = false;
    bool m_toolbarImage = true;
    bool m_insertingImage = false;
    ImagePicker m_imagePicker;
    QStringList m_fontSizeChoices = fontSizeChoices();
};
