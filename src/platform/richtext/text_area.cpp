#include "text_area.h"
#include "editor.h"
#include "viewer.h"

#include "logging.h"
#include "text_document_io.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace richtext {

namespace {

const QString kDeltaMimeType = QStringLiteral("application/x-tundro-richtext-delta");

} // namespace

TextArea::TextArea(bool readOnly, QWidget *parent)
    : QTextEdit(parent)
    , m_readOnly(readOnly)
{
    m_ownController = new Controller(this);
    setReadOnly(readOnly);
    if (readOnly) {
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    setAcceptRichText(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    m_linkOpener = [](const QUrl &url) {
        QDesktopServices::openUrl(url);
    };
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (m_controller) {
            m_controller->viewSelectionChanged();
        }
    });
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (m_controller) {
            m_controller->viewSelectionChanged();
        }
    });
    attach(m_ownController);
}

TextArea::~TextArea()
{
    if (m_controller) {
        m_controller->detachView(this);
        disconnect(m_controller, nullptr, this, nullptr);
    }
    m_controller = nullptr;
}

void TextArea::setController(Controller *controller)
{
    attach(controller ? controller : m_ownController);
}

void TextArea::attach(Controller *controller)
{
    if (m_controller == controller) {
        return;
    }
    if (m_controller) {
        m_controller->detachView(this);
        disconnect(m_controller, nullptr, this, nullptr);
    }
    m_controller = controller;
    QTextEdit::setDocument(controller->textDocument());
    controller->attachView(this, m_readOnly);
    if (controller != m_ownController) {
        connect(controller, &QObject::destroyed, this, [this] {
            // A caller's controller went first: show our own (empty) one.
            m_controller = nullptr;
            attach(m_ownController);
        });
    }
    connect(controller, &Controller::selectionChanged, viewport(),
            [this] { viewport()->update(); });
    documentAttached();
}

void TextArea::registerEmbedBuilder(std::shared_ptr<const EmbedBuilder> builder)
{
    m_controller->registerEmbedBuilder(std::move(builder));
}

void TextArea::setStyleHook(StyleHook hook)
{
    m_controller->setStyleHook(std::move(hook));
}

bool TextArea::isOpenableLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                             scheme == QLatin1String("mailto"));
}

bool TextArea::event(QEvent *e)
{
    Controller::Batch batch(m_controller);
    return QTextEdit::event(e);
}

bool TextArea::viewportEvent(QEvent *e)
{
    Controller::Batch batch(m_controller);
    return QTextEdit::viewportEvent(e);
}

void TextArea::keyPressEvent(QKeyEvent *e)
{
    Q_EMIT keyPressed(e);
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
        // A line break in the document is always a new line, never a soft break.
        QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(),
                        e->isAutoRepeat(), ushort(e->count()));
        QTextEdit::keyPressEvent(&plain);
        e->setAccepted(plain.isAccepted());
        return;
    }
    QTextEdit::keyPressEvent(e);
}

int TextArea::characterAt(const QPoint &viewportPoint) const
{
    const QTextDocument *doc = document();
    const QPointF point(viewportPoint.x() + horizontalScrollBar()->value(),
                        viewportPoint.y() + verticalScrollBar()->value());
    const int near = doc->documentLayout()->hitTest(point, Qt::FuzzyHit);
    if (near < 0) {
        return -1;
    }
    const QTextBlock block = doc->findBlock(near);
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout) {
        return -1;
    }
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QPointF inBlock = point - blockRect.topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        if (inBlock.y() < line.y() || inBlock.y() >= line.y() + line.height()) {
            continue;
        }
        const QRectF textRect = line.naturalTextRect();
        if (inBlock.x() < textRect.left() || inBlock.x() >= textRect.right()) {
            return -1;
        }
        const int offset = line.xToCursor(inBlock.x(), QTextLine::CursorOnCharacter);
        const int first = line.textStart();
        const int last = line.textStart() + line.textLength() - 1;
        if (last < first) {
            return -1;
        }
        return block.position() + std::clamp(offset, first, last);
    }
    return -1;
}

void TextArea::mousePressEvent(QMouseEvent *e)
{
    m_pressPoint = e->position().toPoint();
    m_pressed = e->button() == Qt::LeftButton;
    QTextEdit::mousePressEvent(e);
}

void TextArea::mouseReleaseEvent(QMouseEvent *e)
{
    QTextEdit::mouseReleaseEvent(e);
    const QPoint point = e->position().toPoint();
    if (m_pressed && e->button() == Qt::LeftButton &&
        (point - m_pressPoint).manhattanLength() <= 4) {
        m_pressed = false;
        handleTap(point, e->modifiers());
    }
    m_pressed = false;
}

void TextArea::mouseMoveEvent(QMouseEvent *e)
{
    QTextEdit::mouseMoveEvent(e);
    updatePointer(e->position().toPoint());
}

void TextArea::handleTap(const QPoint &viewportPoint, Qt::KeyboardModifiers modifiers)
{
    const int position = characterAt(viewportPoint);
    if (position < 0 || !m_controller) {
        return;
    }
    QPointer<TextArea> self(this);
    const Delta piece = m_controller->document().slice(position, position + 1);
    if (piece.isEmpty()) {
        return;
    }
    const Op &op = piece.ops().first();
    if (op.isEmbed()) {
        const std::shared_ptr<EmbedView> view = m_controller->embedView(position);
        const std::optional<EmbedContext> context = m_controller->embedContext(position);
        if (view && context) {
            view->tap(*context);
        }
        if (self) {
            Q_EMIT embedTapped(position, op.embed());
        }
        return;
    }
    if (op.text() == QLatin1String("\n")) {
        return;
    }
    const QString href = op.attributes().value(QLatin1String("link")).toString();
    if (!href.isEmpty() && (linksOpenOnClick() || (modifiers & Qt::ControlModifier))) {
        const QUrl url(href);
        if (isOpenableLink(url)) {
            m_linkOpener(url);
        } else {
            qCInfo(lcRichText) << "link not opened: only http, https and mailto links open";
        }
    }
    if (!self) {
        return;
    }
    TextTap tap;
    tap.position = position;
    tap.attributes = op.attributes();
    // The run: the op of the document that holds the character.
    int start = 0;
    for (const Op &docOp : m_controller->document().ops()) {
        if (position < start + docOp.length()) {
            tap.runStart = start;
            tap.runLength = docOp.length();
            break;
        }
        start += docOp.length();
    }
    Q_EMIT textTapped(tap);
}

void TextArea::updatePointer(const QPoint &viewportPoint)
{
    Qt::CursorShape shape =
        m_textPointer.value_or(isReadOnly() ? Qt::ArrowCursor : Qt::IBeamCursor);
    const int position = characterAt(viewportPoint);
    if (position >= 0 && m_controller) {
        QTextCursor cursor(document());
        cursor.setPosition(position + 1);
        const QTextCharFormat format = cursor.charFormat();
        if (const std::shared_ptr<EmbedView> view = m_controller->embedView(position)) {
            shape = view->cursorShape();
        } else if (format.isAnchor() &&
                   (linksOpenOnClick() ||
                    (QGuiApplication::keyboardModifiers() & Qt::ControlModifier))) {
            shape = Qt::PointingHandCursor;
        }
    }
    if (viewport()->cursor().shape() != shape) {
        viewport()->setCursor(shape);
    }
}

void TextArea::paintEvent(QPaintEvent *e)
{
    QTextEdit::paintEvent(e);
    QPainter painter(viewport());
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    auto *layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block).translated(offset);
        if (rect.bottom() < 0 || rect.top() > viewport()->height()) {
            continue;
        }
        // Blockquote lines get a bar at their left.
        if (block.blockFormat().boolProperty(BlockquoteProperty)) {
            painter.fillRect(QRectF(rect.left() + 4, rect.top(), 3, rect.height()),
                             QColor(0xBD, 0xBD, 0xBD));
        }
        paintTextShadows(painter, block, offset);
    }
}

void TextArea::paintTextShadows(QPainter &painter, const QTextBlock &block, QPointF offset)
{
    // The layout draws a run's background and its glyphs in one pass, so a shadow cannot go
    // beneath them: it is drawn afterwards, and the glyphs once more over it.
    const QTextLayout *textLayout = block.layout();
    if (!textLayout) {
        return;
    }
    const QPointF origin = textLayout->position() + offset;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (!fragment.isValid() || !format.hasProperty(TextShadowProperty)) {
            continue;
        }
        const QColor shadow = format.colorProperty(TextShadowProperty);
        const QColor text = format.hasProperty(QTextFormat::ForegroundBrush)
                                ? format.foreground().color()
                                : palette().color(QPalette::Text);
        const QList<QGlyphRun> runs =
            textLayout->glyphRuns(fragment.position() - block.position(), fragment.length());
        for (const QGlyphRun &run : runs) {
            painter.setPen(shadow);
            painter.drawGlyphRun(origin + QPointF(0, 1), run);
            painter.setPen(text);
            painter.drawGlyphRun(origin, run);
        }
    }
}

bool TextArea::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasFormat(kDeltaMimeType) || source->hasText();
}

QMimeData *TextArea::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    if (!m_controller) {
        return data;
    }
    const QTextCursor cursor = textCursor();
    const Delta content =
        m_controller->document().slice(cursor.selectionStart(), cursor.selectionEnd());
    data->setData(kDeltaMimeType, content.toJson().toUtf8());
    data->setText(m_controller->plainTextWithEmbeds(content));
    return data;
}

void TextArea::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !m_controller) {
        return;
    }
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int length = cursor.selectionEnd() - start;
    if (source->hasFormat(kDeltaMimeType)) {
        const auto content = Delta::fromJson(QString::fromUtf8(source->data(kDeltaMimeType)));
        if (content && content->isDocument() && !content->isEmpty()) {
            m_controller->replace(start, length, *content,
                                  Selection::collapsed(start + content->length()),
                                  ChangeSource::User);
            ensureCursorVisible();
            return;
        }
    }
    if (source->hasText()) {
        QString text = source->text();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QChar(0x2029), QLatin1Char('\n'));
        text.remove(QChar(0xFDD0));
        text.remove(QChar(0xFDD1));
        text.remove(kObjectReplacementChar);
        m_controller->replaceText(start, length, text,
                                  Selection::collapsed(start + int(text.size())),
                                  ChangeSource::User);
        ensureCursorVisible();
        return;
    }
    const QStringList formats = source->formats();
    const bool picture =
        source->hasImage() || std::any_of(formats.cbegin(), formats.cend(), [](const QString &f) {
            return f.startsWith(QLatin1String("image/"));
        });
    Q_EMIT pasteRefused(picture);
}

// ---- Editor and Viewer ----

Editor::Editor(QWidget *parent)
    : TextArea(false, parent)
{}

Editor::~Editor() = default;

Viewer::Viewer(QWidget *parent)
    : TextArea(true, parent)
{
    documentAttached();
}

void Viewer::documentAttached()
{
    disconnect(m_sizeConnection);
    m_sizeConnection =
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
                this, [this] { updateHeight(); });
    updateHeight();
}

Viewer::~Viewer() = default;

void Viewer::showDocument(const Delta &content)
{
    controller()->setDocument(content);
}

void Viewer::showStored(const QString &storedText)
{
    controller()->loadStored(storedText);
}

void Viewer::setAutoHeight(bool autoHeight)
{
    m_autoHeight = autoHeight;
    setVerticalScrollBarPolicy(autoHeight ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateHeight();
}

void Viewer::updateHeight()
{
    if (!m_autoHeight) {
        return;
    }
    const int height = int(std::ceil(document()->size().height())) + 2 * frameWidth();
    setFixedHeight(height);
}

} // namespace richtext
