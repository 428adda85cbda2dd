/*
 * Keeps two forms of one rich text in step: the QTextDocument that is edited and drawn, and the
 * Delta in m_document that is stored and reported. Every edit reaches m_document through
 * onContentsChange(). Typed edits gather in m_pending until flush() reports them, while replace()
 * and formatText() raise m_applying and report a change they build themselves. emitChange() is the
 * common exit that compares selection and history with what was last announced. Calls that edit
 * therefore flush first, so that listeners receive changes in the order they happened. The
 * selection lives in m_cursor and is synchronised with the attached view.
 */
#include "controller.h"

#include "embed_object.h"
#include "logging.h"
#include "text_document_io.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

namespace richtext {

Controller::Controller(QObject *parent)
    : Controller(Delta::emptyDocument(), parent)
{}

Controller::Controller(const Delta &document, QObject *parent)
    : QObject(parent)
    , m_textDocument(new QTextDocument(this))
    , m_embedHandler(new EmbedObjectHandler(this))
    , m_literalHandler(new LiteralObjectHandler(this))
{
    m_textDocument->setDocumentMargin(0);
    m_textDocument->documentLayout()->registerHandler(kEmbedObjectType, m_embedHandler);
    m_textDocument->documentLayout()->registerHandler(kLiteralObjectType, m_literalHandler);
    m_cursor = QTextCursor(m_textDocument);
    connect(m_textDocument, &QTextDocument::contentsChange, this, &Controller::onContentsChange);
    if (document == Delta::emptyDocument()) {
        // The new QTextDocument already is one empty line.
        m_document = document;
        m_blank = true;
        QTextCursor(m_textDocument).setBlockFormat(lineFormat({}));
        // Switching undo off empties the undo stack, so the line format set above cannot be undone
        // by the user.
        m_textDocument->setUndoRedoEnabled(false);
        m_textDocument->setUndoRedoEnabled(true);
    } else {
        load(document);
    }
}

// The text document is a child, deleted by the QObject base after this class's own members are
// gone. Disconnecting first keeps a late contentsChange from reaching them.
Controller::~Controller()
{
    // The views may outlive the controller; they drop the document on destroyed().
    m_textDocument->disconnect(this);
}

// ---- loading ----

void Controller::load(const Delta &document)
{
    // Only inserts describe a document, so retains and deletes are dropped. The text must also end
    // in a line break, as a QTextDocument always has a last block: "abc" becomes "abc\n", and a
    // lone embed gets a break after it.
    Delta normalized;
    for (const Op &op : document.ops()) {
        if (op.isInsert()) {
            normalized.push(op);
        }
    }
    if (normalized.isEmpty() || !normalized.ops().last().isText() ||
        !normalized.ops().last().text().endsWith(QLatin1Char('\n'))) {
        normalized.insert(QStringLiteral("\n"));
    }
    // Makes onContentsChange() ignore the rebuilding below; m_document is set directly from the
    // normalized content instead.
    m_loading = true;
    m_pending = Delta();
    m_pendingStyle.reset();
    m_embedHandler->clear();
    // With undo off, the old history is discarded and the loading itself does not become an undo
    // step.
    m_textDocument->setUndoRedoEnabled(false);
    if (!m_blank) {
        m_textDocument->clear();
    }
    m_blank = false;
    QTextCursor cursor(m_textDocument);
    cursor.beginEditBlock();
    textdoc::insertContent(cursor, normalized, styling(), true);
    cursor.endEditBlock();
    m_textDocument->setUndoRedoEnabled(true);
    m_document = normalized;
    m_loading = false;
    m_cursor = QTextCursor(m_textDocument);
    m_modifiedSinceLoad = false;
    pushSelectionToView();
    // The new selection counts as announced, so the next emitChange() does not report a move
    // caused by loading. setDocument() emits selectionChanged() itself.
    m_notifiedSelection = selection();
}

void Controller::setDocument(const Delta &document)
{
    // Reports waiting edits while m_document is still the old text; load() would discard them.
    flush(m_pendingSource);
    m_unreadableOriginal.reset();
    load(document);
    Q_EMIT documentLoaded();
    Q_EMIT selectionChanged();
    Q_EMIT historyChanged();
    Q_EMIT changed();
}

bool Controller::loadStored(const QString &storedText)
{
    const StoredDocument stored = readStoredDocument(storedText);
    setDocument(stored.document);
    if (!stored.readable) {
        // Has to follow setDocument(), which resets the kept original.
        m_unreadableOriginal = storedText;
    }
    return stored.readable;
}

// Text that could not be read is handed back exactly as it came until the first reported change,
// so opening and saving it unedited does not replace it with the substitute document.
QString Controller::storedText() const
{
    if (m_unreadableOriginal && !m_modifiedSinceLoad) {
        return *m_unreadableOriginal;
    }
    return m_document.toJson();
}

QString Controller::plainText() const
{
    return m_document.plainText();
}

QString Controller::plainTextWithEmbeds() const
{
    return plainTextWithEmbeds(m_document);
}

QString Controller::plainTextWithEmbeds(const Delta &content) const
{
    QString text;
    for (const Op &op : content.ops()) {
        if (op.isEmbed()) {
            const EmbedBuilder *builder = embedBuilder(op.embed().type);
            // An embed type without a registered builder still yields one replacement character,
            // so it does not vanish from the text.
            text += builder ? builder->toPlainText(op.embed()) : QString(kObjectReplacementChar);
        } else if (op.isInsert()) {
            text += op.text();
        }
    }
    return text;
}

// Reads the QTextDocument afresh instead of returning m_document, which makes it a way to compare
// the two.
Delta Controller::readTextDocument() const
{
    return textdoc::read(m_textDocument);
}

textdoc::Styling Controller::styling() const
{
    return {m_styleHook, m_textDocument->defaultFont()};
}

// ---- change tracking ----

void Controller::onContentsChange(int position, int removed, int added)
{
    m_blank = false;
    if (m_loading) {
        return;
    }
    const int oldLength = m_document.length();
    const int newLength = m_textDocument->characterCount();
    Delta change;
    // The reported counts are used only if they fit both lengths and account for the difference
    // between them. Otherwise the whole document is compared, which is slower but needs no counts.
    const bool consistent = position >= 0 && removed >= 0 && added >= 0 &&
                            position + removed <= oldLength && position + added <= newLength &&
                            oldLength - removed + added == newLength;
    if (consistent) {
        // Joining lines can change the break that ends the line where the change ends, which
        // Qt does not count as changed: compare up to and including that break.
        const QTextBlock endBlock = m_textDocument->findBlock(position + added);
        if (endBlock.isValid()) {
            // Deleting the break in "ab\ncd\n" reports position 2, removed 1, added 0. The joined
            // line starts at 0 and has length 5, so extra is 3, and the comparison covers "\ncd\n"
            // against "cd\n".
            const int extra = endBlock.position() + endBlock.length() - (position + added);
            if (extra > 0 && position + removed + extra <= oldLength) {
                removed += extra;
                added += extra;
            }
        }
        const Delta before = m_document.slice(position, position + removed);
        const Delta after = textdoc::read(m_textDocument, position, position + added);
        const Delta local = Delta::diff(before, after);
        // The local difference counts from position, so this retain shifts it to document
        // coordinates.
        change.retain(position);
        for (const Op &op : local.ops()) {
            change.push(op);
        }
        change.chop();
    } else {
        change = Delta::diff(m_document, textdoc::read(m_textDocument));
    }
    if (change.isEmpty()) {
        return;
    }
    m_document = m_document.compose(change);
    // Last check that both forms agree in length; on a mismatch the QTextDocument wins.
    if (m_document.length() != newLength) {
        qCWarning(lcRichText) << "document out of step with the text; read again";
        m_document = textdoc::read(m_textDocument);
    }
    if (m_applying > 0) {
        return; // the operation reports its own change
    }
    m_pending = m_pending.compose(change);
    if (m_batchDepth == 0) {
        scheduleFlush();
    }
}

// A zero timer runs once control is back in the event loop, so edits made until then are composed
// into one reported change. With this as context object, the callback is dropped if the controller
// is destroyed first.
void Controller::scheduleFlush()
{
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_flushScheduled = false;
        flush(ChangeSource::User);
    });
}

void Controller::flush(ChangeSource source)
{
    // The view's caret is fetched before reporting, so the announced selection belongs to the text
    // after the change.
    syncSelectionFromView();
    // m_pending is emptied before any signal goes out; a listener that causes another flush cannot
    // report the same change twice.
    const Delta change = std::exchange(m_pending, Delta());
    emitChange(change, source);
}

// Emits only what differs from the last announcement: the document change, then the selection,
// then the history, and finally changed() if the document or selection was involved. An empty
// change is valid and serves to announce a moved selection or a new undo state.
void Controller::emitChange(const Delta &change, ChangeSource source)
{
    const Selection current = selection();
    const bool moved = current != m_notifiedSelection;
    // Stored before the signals, so a listener that calls back in does not see the same move as
    // new.
    m_notifiedSelection = current;
    // A pending style belongs to one caret position and lapses as soon as the caret is elsewhere,
    // which includes the caret moving on behind typed text.
    if (m_pendingStyle && m_pendingStyleCaret != current.extent) {
        m_pendingStyle.reset();
    }
    if (!change.isEmpty()) {
        // Set before the signal, so a listener calling storedText() gets the edited text and not
        // the kept original.
        m_modifiedSinceLoad = true;
        Q_EMIT documentChanged(change, source);
    }
    if (moved) {
        Q_EMIT selectionChanged();
    }
    const bool undo = hasUndo();
    const bool redo = hasRedo();
    if (undo != m_lastHasUndo || redo != m_lastHasRedo) {
        m_lastHasUndo = undo;
        m_lastHasRedo = redo;
        Q_EMIT historyChanged();
    }
    if (!change.isEmpty() || moved) {
        Q_EMIT changed();
    }
}

// While a batch is open, typed edits and view selection changes do not flush by themselves.
// Batches nest by counting, and the end of the outermost one flushes. A null controller makes the
// batch do nothing.
Controller::Batch::Batch(Controller *controller)
    : m_controller(controller)
{
    if (m_controller) {
        ++m_controller->m_batchDepth;
    }
}

Controller::Batch::~Batch()
{
    if (!m_controller) {
        return;
    }
    if (--m_controller->m_batchDepth == 0) {
        m_controller->flush(ChangeSource::User);
    }
}

// ---- selection ----

Selection Controller::selection() const
{
    return {m_cursor.anchor(), m_cursor.position()};
}

// Clamps both ends to the place before the final line break: in "abc\n" the largest position is 3.
// The closing emitChange() with an empty change announces the move, if there was one.
void Controller::setSelection(Selection s)
{
    flush(ChangeSource::User);
    const int last = std::max(0, length() - 1);
    m_cursor.setPosition(std::clamp(s.base, 0, last));
    m_cursor.setPosition(std::clamp(s.extent, 0, last), QTextCursor::KeepAnchor);
    pushSelectionToView();
    emitChange({}, ChangeSource::Api);
}

// Copies the view's selection into m_cursor. It is skipped while pushSelectionToView() runs, when
// the view may still hold the old selection, and when the view shows a different document.
void Controller::syncSelectionFromView()
{
    if (!m_view || m_pushingSelection) {
        return;
    }
    const QTextCursor viewCursor = m_view->textCursor();
    if (viewCursor.document() != m_textDocument) {
        return;
    }
    if (viewCursor.anchor() != m_cursor.anchor() || viewCursor.position() != m_cursor.position()) {
        m_cursor.setPosition(viewCursor.anchor());
        m_cursor.setPosition(viewCursor.position(), QTextCursor::KeepAnchor);
    }
}

void Controller::pushSelectionToView()
{
    if (!m_view || m_view->document() != m_textDocument) {
        return;
    }
    // Setting the cursor and format makes the view signal back; the flag lets
    // viewSelectionChanged() and syncSelectionFromView() ignore that echo.
    m_pushingSelection = true;
    QTextCursor cursor(m_textDocument);
    cursor.setPosition(m_cursor.anchor());
    cursor.setPosition(m_cursor.position(), QTextCursor::KeepAnchor);
    m_view->setTextCursor(cursor);
    if (!cursor.hasSelection()) {
        // Without a selection, the view needs the format for the next typed character, which may
        // come from the pending style and not from the text.
        m_view->setCurrentCharFormat(typingFormatAt(cursor.position()));
    }
    m_pushingSelection = false;
}

void Controller::attachView(QTextEdit *view, bool readOnly)
{
    m_view = view;
    m_readOnly = readOnly;
    // Handlers belong to the layout, not to the document, so they are registered again with the
    // layout in use now.
    m_textDocument->documentLayout()->registerHandler(kEmbedObjectType, m_embedHandler);
    m_textDocument->documentLayout()->registerHandler(kLiteralObjectType, m_literalHandler);
    m_embedHandler->clear();
    pushSelectionToView();
}

void Controller::detachView(QTextEdit *view)
{
    // Ignores a view that is no longer the current one, so a late detach cannot drop its
    // successor.
    if (m_view == view) {
        m_view = nullptr;
    }
}

void Controller::viewSelectionChanged()
{
    if (m_pushingSelection || !m_view) {
        return;
    }
    const QTextCursor viewCursor = m_view->textCursor();
    if (!viewCursor.hasSelection()) {
        // Text typed here takes the style of the text before it (or the pending style).
        const QTextCharFormat typing = typingFormatAt(viewCursor.position());
        if (m_view->currentCharFormat() != typing) {
            m_pushingSelection = true;
            m_view->setCurrentCharFormat(typing);
            m_pushingSelection = false;
        }
    }
    if (m_batchDepth == 0) {
        flush(ChangeSource::User);
    }
}

// ---- styles ----

QJsonObject Controller::attributesAt(int position) const
{
    const Delta piece = m_document.slice(position, position + 1);
    return piece.isEmpty() ? QJsonObject() : piece.ops().first().attributes();
}

// Style for text inserted at position: the pending style if it was set for this very caret,
// otherwise that of the character before. At the document start, after a line break and after an
// embed there is nothing to inherit, so the result is empty.
QJsonObject Controller::typingAttributesAt(int position) const
{
    if (m_pendingStyle && position == m_pendingStyleCaret) {
        return *m_pendingStyle;
    }
    if (position <= 0) {
        return {};
    }
    const Delta before = m_document.slice(position - 1, position);
    if (before.isEmpty() || !before.ops().first().isText() ||
        before.ops().first().text() == QLatin1String("\n")) {
        return {};
    }
    QJsonObject attributes = before.ops().first().attributes();
    // A link does not grow at its end.
    if (attributes.contains(QLatin1String("link"))) {
        // With "ab" linked and "cd" plain, position 1 has the link on both sides and keeps it,
        // while position 2 is followed by "c" and loses it.
        const QJsonObject next = attributesAt(position);
        if (next.value(QLatin1String("link")) != attributes.value(QLatin1String("link"))) {
            attributes.remove(QStringLiteral("link"));
        }
    }
    return attributes;
}

QTextCharFormat Controller::typingFormatAt(int position) const
{
    return textFormat(typingAttributesAt(position), m_styleHook, m_textDocument->defaultFont());
}

// Collects the attributes that hold for the whole selection. The first piece that is not a bare
// line break supplies the candidates, and each further piece strikes out those it lacks or has
// with another value: bold and italic followed by bold leaves bold.
QJsonObject Controller::selectionStyle() const
{
    const Selection s = selection();
    QJsonObject style;
    if (s.isCollapsed()) {
        style = typingAttributesAt(s.extent);
    } else {
        bool first = true;
        const Delta range = m_document.slice(s.start(), s.end());
        for (const Op &op : range.ops()) {
            if (op.isText() && op.text() == QLatin1String("\n")) {
                continue;
            }
            if (first) {
                style = op.attributes();
                first = false;
                continue;
            }
            for (auto it = style.begin(); it != style.end();) {
                if (op.attributes().value(it.key()) != it.value()) {
                    it = style.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    // Line attributes shared by every touched line.
    QTextBlock block = m_textDocument->findBlock(s.start());
    const QTextBlock last = m_textDocument->findBlock(s.end());
    QJsonObject lines = textdoc::lineAttributes(block);
    // Runs up to and including the line holding the selection's end; a collapsed selection
    // compares nothing and keeps its own line's attributes.
    while (block.isValid() && block != last) {
        block = block.next();
        const QJsonObject other = textdoc::lineAttributes(block);
        for (auto it = lines.begin(); it != lines.end();) {
            if (other.value(it.key()) != it.value()) {
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Inserted last, so a line attribute replaces an inline one of the same key.
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        style.insert(it.key(), it.value());
    }
    return style;
}

// ---- edits ----

int Controller::clampIndex(int index) const
{
    return std::clamp(index, 0, std::max(0, length() - 1));
}

int Controller::clampLength(int index, int len) const
{
    return std::clamp(len, 0, std::max(0, length() - 1 - index));
}

void Controller::replaceText(int index, int len, const QString &text,
                             std::optional<Selection> selectionAfter, ChangeSource source)
{
    index = clampIndex(index);
    // Read here because replace() clears the pending style once the text is in.
    const QJsonObject attributes = typingAttributesAt(index);
    Delta content;
    // Line breaks inside the text take the attributes of the line they split.
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype newline = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = newline < 0 ? text.size() : newline;
        content.insert(text.mid(start, end - start), attributes);
        if (newline < 0) {
            break;
        }
        content.insert(QStringLiteral("\n"),
                       textdoc::lineAttributes(m_textDocument->findBlock(index)));
        start = newline + 1;
    }
    replace(index, len, content, selectionAfter, source);
}

void Controller::replaceText(int index, int len, const Embed &embed,
                             std::optional<Selection> selectionAfter, ChangeSource source)
{
    Delta content;
    content.insert(embed);
    replace(index, len, content, selectionAfter, source);
}

// Central edit that both replaceText() overloads lead to. It removes and inserts within one edit
// block, which makes a single undo step, then reports a change built from its arguments.
// Operations in content other than inserts are ignored, and if nothing is left to do only the
// selection is applied.
void Controller::replace(int index, int len, const Delta &content,
                         std::optional<Selection> selectionAfter, ChangeSource source)
{
    flush(m_pendingSource);
    index = clampIndex(index);
    len = clampLength(index, len);
    Delta inserted;
    for (const Op &op : content.ops()) {
        if (op.isInsert()) {
            inserted.push(op);
        }
    }
    if (len == 0 && inserted.isEmpty()) {
        if (selectionAfter) {
            setSelection(*selectionAfter);
        }
        return;
    }
    // Stays raised until after endEditBlock(), since Qt holds back contentsChange until the block
    // closes. Lowered earlier, the same edit would also land in m_pending and be reported twice.
    ++m_applying;
    QTextCursor cursor(m_textDocument);
    cursor.beginEditBlock();
    cursor.setPosition(index);
    if (len > 0) {
        // Joining lines keeps the attributes of the later line's break (QTextDocument would
        // keep the earlier line's format).
        const QTextBlock first = m_textDocument->findBlock(index);
        const QTextBlock last = m_textDocument->findBlock(index + len);
        // Has to be read before the removal, after which the later line no longer exists on its
        // own.
        const QJsonObject surviving = textdoc::lineAttributes(last);
        cursor.setPosition(index + len, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        if (first != last && textdoc::lineAttributes(cursor.block()) != surviving) {
            textdoc::setLineAttributes(cursor, surviving);
        }
    }
    textdoc::insertContent(cursor, inserted, styling(), false);
    cursor.endEditBlock();
    --m_applying;

    if (selectionAfter) {
        // Clamped against the length after the edit, as the requested selection refers to the new
        // text.
        const int last = std::max(0, length() - 1);
        m_cursor.setPosition(std::clamp(selectionAfter->base, 0, last));
        m_cursor.setPosition(std::clamp(selectionAfter->extent, 0, last), QTextCursor::KeepAnchor);
    }
    m_pendingStyle.reset();
    pushSelectionToView();
    Delta change;
    // Replacing 3 characters at 2 with "x" gives retain 2, insert "x", delete 3.
    change.retain(index);
    for (const Op &op : inserted.ops()) {
        change.push(op);
    }
    change.remove(len);
    change.chop();
    emitChange(change, source);
}

// Writes one attribute over start to end and appends the matching retains to change. The caller
// opens the edit block and raises m_applying. The pieces come from a slice taken beforehand, and
// rewriting a run keeps its length, so the positions stay valid throughout.
void Controller::applyInlineFormat(QTextCursor &cursor, int start, int end, const QString &key,
                                   const QJsonValue &value, Delta &change)
{
    const textdoc::Styling style = styling();
    const Delta range = m_document.slice(start, end);
    int position = start;
    change.retain(start);
    QJsonObject applied;
    // Inserting an undefined value into a QJsonObject removes the key, so a removal has to be
    // written as null to appear in the change at all.
    applied.insert(key, value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
    for (const Op &op : range.ops()) {
        const int opLength = op.length();
        if (op.isText()) {
            // Inline attributes never sit on line breaks.
            qsizetype from = 0;
            const QString &text = op.text();
            while (from < text.size()) {
                qsizetype newline = text.indexOf(QLatin1Char('\n'), from);
                // For "ab\ncd" starting at 4, the runs formatted are 4 to 6 and 7 to 9; the break
                // at 6 is only retained.
                const qsizetype to = newline < 0 ? text.size() : newline;
                if (to > from) {
                    const QJsonObject attributes =
                        attributes::compose(op.attributes(), applied, false);
                    cursor.setPosition(position + int(from));
                    cursor.setPosition(position + int(to), QTextCursor::KeepAnchor);
                    bool hasLiteral = false;
                    for (QChar c : QStringView(text).mid(from, to - from)) {
                        const char16_t u = c.unicode();
                        hasLiteral |= u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
                    }
                    if (hasLiteral) {
                        // Literal characters keep their object format: write the run anew.
                        cursor.removeSelectedText();
                        textdoc::insertContent(
                            cursor, Delta().insert(text.mid(from, to - from), attributes), style,
                            false);
                    } else {
                        cursor.setCharFormat(textFormat(attributes, style.hook, style.baseFont));
                    }
                    change.retain(int(to - from), applied);
                }
                if (newline >= 0) {
                    change.retain(1);
                    from = newline + 1;
                } else {
                    from = text.size();
                }
            }
        } else if (op.isEmbed()) {
            // The variable shares its name with the namespace, which compiles because a name
            // before "::" is looked up among namespaces and types only.
            const QJsonObject attributes = attributes::compose(op.attributes(), applied, false);
            cursor.setPosition(position);
            cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(textdoc::embedFormat(op.embed(), attributes, style));
            change.retain(1, applied);
        }
        position += opLength;
    }
}

// Works in three ways: a line attribute goes to each line the range touches, an inline one with
// length 0 becomes the pending style at the caret, and any other is written over the range.
void Controller::formatText(int index, int len, const QString &key, const QJsonValue &value)
{
    flush(m_pendingSource);
    index = clampIndex(index);
    // Unlike clampLength(), this lets the range include the final line break.
    len = std::clamp(len, 0, length() - index);
    const QJsonValue applied = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    Delta change;
    if (isLineAttribute(key)) {
        ++m_applying;
        QTextCursor cursor(m_textDocument);
        cursor.beginEditBlock();
        QTextBlock block = m_textDocument->findBlock(index);
        const int endPosition = index + std::max(len, 0);
        int position = 0;
        QJsonObject single;
        single.insert(key, applied);
        while (block.isValid()) {
            const QJsonObject current = textdoc::lineAttributes(block);
            const QJsonObject next = attributes::compose(current, single, false);
            cursor.setPosition(block.position());
            textdoc::setLineAttributes(cursor, next);
            // The line's attributes sit on its break, so only that one character is formatted in
            // the change. In "ab\ncd\n" with index 1 and length 3, the breaks are at 2 and 5,
            // giving retain 2, format 1, retain 2, format 1.
            const int separator = block.position() + block.length() - 1;
            change.retain(separator - position);
            change.retain(1, single);
            position = separator + 1;
            if (separator >= endPosition) {
                break;
            }
            block = block.next();
        }
        cursor.endEditBlock();
        --m_applying;
    } else if (len == 0) {
        // The pending style of text typed at the caret.
        const int caret = selection().extent;
        // A pending style makes sense only where typing will happen, so a request for another
        // position is dropped without any signal.
        if (caret != index) {
            return;
        }
        QJsonObject style = typingAttributesAt(caret);
        QJsonObject single;
        single.insert(key, applied);
        m_pendingStyle = attributes::compose(style, single, false);
        // Both fields must be set before the push, which asks typingFormatAt() for the style to
        // hand to the view.
        m_pendingStyleCaret = caret;
        pushSelectionToView();
        // Emitted directly, because emitChange() stays silent when neither text nor selection has
        // changed.
        Q_EMIT changed();
        return;
    } else {
        ++m_applying;
        QTextCursor cursor(m_textDocument);
        cursor.beginEditBlock();
        applyInlineFormat(cursor, index, index + len, key, applied, change);
        cursor.endEditBlock();
        --m_applying;
    }
    change.chop();
    pushSelectionToView();
    emitChange(change, ChangeSource::Api);
}

void Controller::formatSelection(const QString &key, const QJsonValue &value)
{
    // The view may have a newer selection than m_cursor, and formatting the old one would hit the
    // wrong text.
    syncSelectionFromView();
    const Selection s = selection();
    formatText(s.start(), s.length(), key, value);
}

// ---- history ----

bool Controller::hasUndo() const
{
    return m_textDocument->isUndoAvailable();
}

bool Controller::hasRedo() const
{
    return m_textDocument->isRedoAvailable();
}

// m_applying stays down here, so onContentsChange() collects the reverted text in m_pending. It is
// taken from there and reported as an Api change instead of waiting for the scheduled flush, which
// would call it a User change. redo() works the same way.
void Controller::undo()
{
    flush(m_pendingSource);
    if (!hasUndo()) {
        return;
    }
    m_textDocument->undo(&m_cursor);
    pushSelectionToView();
    const Delta change = std::exchange(m_pending, Delta());
    emitChange(change, ChangeSource::Api);
}

void Controller::redo()
{
    flush(m_pendingSource);
    if (!hasRedo()) {
        return;
    }
    m_textDocument->redo(&m_cursor);
    pushSelectionToView();
    const Delta change = std::exchange(m_pending, Delta());
    emitChange(change, ChangeSource::Api);
}

void Controller::clearHistory()
{
    m_textDocument->clearUndoRedoStacks();
    // The empty change lets emitChange() notice that undo and redo are gone and emit
    // historyChanged().
    emitChange({}, ChangeSource::Api);
}

// ---- drawing ----

void Controller::registerEmbedBuilder(std::shared_ptr<const EmbedBuilder> builder)
{
    if (!builder) {
        return;
    }
    m_builders.insert(builder->key(), std::move(builder));
    m_embedHandler->clear();
    // Marks the whole text for a new layout, since embeds already in it may now be drawn by a
    // different builder.
    m_textDocument->markContentsDirty(0, m_textDocument->characterCount());
}

std::shared_ptr<EmbedView> Controller::embedView(int position)
{
    if (position < 0 || position >= length()) {
        return {};
    }
    QTextCursor cursor(m_textDocument);
    // QTextCursor::charFormat() describes the character before the cursor, so the cursor goes one
    // past the embed.
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    if (!textdoc::isEmbedFormat(format)) {
        return {};
    }
    return m_embedHandler->view(format, position);
}

std::optional<EmbedContext> Controller::embedContext(int position) const
{
    if (position < 0 || position >= length()) {
        return std::nullopt;
    }
    QTextCursor cursor(m_textDocument);
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    if (!textdoc::isEmbedFormat(format)) {
        return std::nullopt;
    }
    return m_embedHandler->context(format, position);
}

// The pointer is borrowed from m_builders and is null for an unknown type; it should not be kept,
// as registering another builder under the same key replaces the entry.
const EmbedBuilder *Controller::embedBuilder(const QString &type) const
{
    const auto found = m_builders.constFind(type);
    return found == m_builders.constEnd() ? nullptr : found->get();
}

// Formats are computed when content is inserted, so a new hook takes effect by loading the same
// document again. This costs the undo history, but selection and modified state are carried over.
void Controller::setStyleHook(StyleHook hook)
{
    m_styleHook = std::move(hook);
    const Selection s = selection();
    const bool modified = m_modifiedSinceLoad;
    load(m_document);
    // load() clears this flag; left cleared, storedText() could return the kept unreadable
    // original in place of edited text.
    m_modifiedSinceLoad = modified;
    m_cursor.setPosition(std::clamp(s.base, 0, length() - 1));
    m_cursor.setPosition(std::clamp(s.extent, 0, length() - 1), QTextCursor::KeepAnchor);
    pushSelectionToView();
    Q_EMIT historyChanged();
    Q_EMIT changed();
}

} // namespace richtext
