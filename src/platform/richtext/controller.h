#pragma once

#include "delta.h"
#include "embed_builder.h"
#include "text_document_io.h"
#include "text_format.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include <memory>
#include <optional>

class QTextDocument;

namespace richtext {

class EmbedObjectHandler;

// A selection as Quill has it: base is where it started, extent where it ends (the caret).
struct Selection
{
    int base = 0;
    int extent = 0;

    static Selection collapsed(int offset) { return {offset, offset}; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    int length() const { return end() - start(); }
    bool isCollapsed() const { return base == extent; }
    friend bool operator==(const Selection &, const Selection &) = default;
};

enum class ChangeSource {
    User, // typing, pasting, dragging or the undo keys in an editor
    Api,  // an operation of the controller
};

// The document and selection of one rich-text field, shared by its editor or viewer and by
// the screen. Every edit goes through the QTextDocument it owns, so that positions in the
// Delta and in the QTextDocument are the same.
//
// Notifications: documentChanged(change) after every change of the document, once the
// change and its caret update are complete (the selection already reflects the change);
// selectionChanged() when the selection moved; changed() after either, and after a load.
// Loading a document (setDocument, loadStored) is not a change: it emits documentLoaded()
// and changed() only, and clears the undo history.
class Controller final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Controller)

public:
    explicit Controller(QObject *parent = nullptr);
    explicit Controller(const Delta &document, QObject *parent = nullptr);
    ~Controller() override;

    // ---- document ----
    // The current document.
    const Delta &document() const { return m_document; }
    // Replaces the document; the caret goes to the start. Not a change (see above).
    void setDocument(const Delta &document);
    // Loads a stored document by the reading rule (anything unreadable is an empty
    // document). Returns false when the text could not be read; the text is then kept and
    // storedText() gives it back until the document is changed.
    bool loadStored(const QString &storedText);
    // What to store: the document's JSON, or the unreadable text that was loaded while
    // nothing has changed since.
    QString storedText() const;
    QString toJson() const { return m_document.toJson(); }
    bool hasUnreadableOriginal() const { return m_unreadableOriginal.has_value(); }
    // Whether the document changed since it was created or loaded.
    bool isModifiedSinceLoad() const { return m_modifiedSinceLoad; }

    int length() const { return m_document.length(); }
    bool isEmpty() const { return length() <= 1; }
    // The text with one U+FFFC per embed; positions are document positions.
    QString plainText() const;
    // The text with each embed given by its builder's toPlainText.
    QString plainTextWithEmbeds() const;
    // The text with each embed of a part of the document given by its builder.
    QString plainTextWithEmbeds(const Delta &content) const;

    // ---- selection ----
    Selection selection() const;
    void setSelection(Selection selection);
    void setCaret(int offset) { setSelection(Selection::collapsed(offset)); }

    // ---- edits (positions are clamped to the document; the final line break stays) ----
    // Replaces [index, index + length) with text. The text takes the style of the text
    // before it on its line (or the pending style at a collapsed caret). Without
    // selectionAfter the selection moves with the text.
    void replaceText(int index, int length, const QString &text,
                     std::optional<Selection> selectionAfter = std::nullopt,
                     ChangeSource source = ChangeSource::Api);
    // Replaces [index, index + length) with one embed.
    void replaceText(int index, int length, const Embed &embed,
                     std::optional<Selection> selectionAfter = std::nullopt,
                     ChangeSource source = ChangeSource::Api);
    // Replaces [index, index + length) with document content (inserts with attributes).
    void replace(int index, int length, const Delta &content,
                 std::optional<Selection> selectionAfter = std::nullopt,
                 ChangeSource source = ChangeSource::Api);

    // Applies one attribute to a range; a null (or undefined) value removes the key. Line
    // attributes apply to every line the range touches. An inline attribute on an empty
    // range at the caret becomes the pending style of the text typed next.
    void formatText(int index, int length, const QString &key, const QJsonValue &value);
    void formatSelection(const QString &key, const QJsonValue &value);
    // The same key without a value: removes the attribute from the selection.
    void removeAttribute(const QString &key) { formatSelection(key, QJsonValue::Null); }

    // Attributes in force over the selection: inline attributes shared by every character
    // (at a collapsed caret: the pending style, or the style the next typed text takes) and
    // line attributes shared by every line it touches.
    QJsonObject selectionStyle() const;
    // Inline attributes of the character at position.
    QJsonObject attributesAt(int position) const;
    // The attributes text typed at position takes.
    QJsonObject typingAttributesAt(int position) const;

    // ---- history ----
    bool hasUndo() const;
    bool hasRedo() const;
    void undo();
    void redo();
    void clearHistory();

    // ---- drawing ----
    // Registers the builder of one embed type (replacing one of the same key).
    void registerEmbedBuilder(std::shared_ptr<const EmbedBuilder> builder);
    const EmbedBuilder *embedBuilder(const QString &type) const;
    // The custom style hook: called with every attribute of every run. Setting it redraws
    // the document and clears the undo history.
    void setStyleHook(StyleHook hook);
    const StyleHook &styleHook() const { return m_styleHook; }

    // The QTextDocument the editor and viewer show. Change it only through this controller
    // or through those widgets.
    QTextDocument *textDocument() const { return m_textDocument; }
    // The widget that shows the document (set by the editor and viewer).
    QTextEdit *view() const { return m_view; }
    bool isReadOnly() const { return m_readOnly; }

    // The view of the embed at position (built when missing), or null when there is none.
    std::shared_ptr<EmbedView> embedView(int position);
    // The context of the embed at position (for taps), or nullopt.
    std::optional<EmbedContext> embedContext(int position) const;

    // The document as read back from the QTextDocument (tests compare it with document()).
    Delta readTextDocument() const;

    // Views hold a Batch while they handle an event: changes made natively in the
    // QTextDocument during it are reported once, when the outermost batch ends.
    class Batch
    {
    public:
        explicit Batch(Controller *controller);
        ~Batch();
        Q_DISABLE_COPY_MOVE(Batch)

    private:
        QPointer<Controller> m_controller;
    };

    // Called by the editor and viewer.
    void attachView(QTextEdit *view, bool readOnly);
    void detachView(QTextEdit *view);
    void viewSelectionChanged();

Q_SIGNALS:
    void documentChanged(const richtext::Delta &change, richtext::ChangeSource source);
    void selectionChanged();
    void changed();
    void documentLoaded();
    // Undo or redo availability changed.
    void historyChanged();

private:
    void onContentsChange(int position, int removed, int added);
    void flush(ChangeSource source);
    void scheduleFlush();
    void syncSelectionFromView();
    void pushSelectionToView();
    void emitChange(const Delta &change, ChangeSource source);
    void load(const Delta &document);
    int clampIndex(int index) const;
    int clampLength(int index, int length) const;
    textdoc::Styling styling() const;
    QTextCharFormat typingFormatAt(int position) const;
    void applyInlineFormat(QTextCursor &cursor, int start, int end, const QString &key,
                           const QJsonValue &value, Delta &change);

    QTextDocument *m_textDocument = nullptr;
    EmbedObjectHandler *m_embedHandler = nullptr;
    QObject *m_literalHandler = nullptr;
    Delta m_document;
    QTextCursor m_cursor;
    Selection m_notifiedSelection;
    Delta m_pending;
    ChangeSource m_pendingSource = ChangeSource::User;
    int m_batchDepth = 0;
    int m_applying = 0;
    bool m_loading = false;
    bool m_blank = false; // the QTextDocument is still the untouched empty one
    bool m_flushScheduled = false;
    bool m_pushingSelection = false;
    bool m_modifiedSinceLoad = false;
    bool m_lastHasUndo = false;
    bool m_lastHasRedo = false;
    std::optional<QJsonObject> m_pendingStyle; // style for text typed at the caret
    int m_pendingStyleCaret = -1;
    std::optional<QString> m_unreadableOriginal;
    QHash<QString, std::shared_ptr<const EmbedBuilder>> m_builders;
    StyleHook m_styleHook;
    QPointer<QTextEdit> m_view;
    bool m_readOnly = false;

    friend class EmbedObjectHandler;
};

} // namespace richtext

Q_DECLARE_METATYPE(richtext::ChangeSource)
