#include "providers/rich_text_field.h"

#include "constants/colors.h"
#include "providers/embed_builders.h"
#include "providers/paste_refusal.h"
#include "richtext/controller.h"
#include "richtext/editor.h"
#include "richtext/focus_node.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kLabelPixelSize = 19;
constexpr int kFramePaddingX = 12;
constexpr int kFramePaddingY = 8;

QFont labelFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

CustomQuillField::CustomQuillField(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
    , m_focusNode(m_fields.focusNode)
{
    m_label = m_fields.label;
    if (!m_label.isEmpty()) {
        m_label[0] = m_label[0].toUpper();
    }
    m_editor = new richtext::Editor(this);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(m_fields.placeholder);
    m_editor->viewport()->setCursor(Qt::IBeamCursor);
    // Tab goes on to the page's next control rather than typing a tab, so that the keyboard
    // alone leaves the field for the options, the answer and the page's buttons.
    m_editor->setTabChangesFocus(true);
    if (m_fields.controller) {
        m_editor->setController(m_fields.controller);
    }
    richtext::Controller *controller = m_editor->controller();
    registerEmbedBuilders(controller);
    sayWhenPasteRefused(m_editor, true);
    if (m_fields.customStyleBuilder) {
        controller->setStyleHook(m_fields.customStyleBuilder);
    }
    m_editor->document()->setDocumentMargin(8);

    const int labelHeight = QFontMetrics(labelFont(font())).height();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFramePaddingX, labelHeight / 2 + kFramePaddingY, kFramePaddingX,
                               kFramePaddingY);
    layout->addWidget(m_editor);

    connect(m_editor, &richtext::TextArea::keyPressed, this, [this](QKeyEvent *event) {
        if (m_fields.onKeyPressed) {
            m_fields.onKeyPressed(event);
        }
    });
    if (m_fields.focusNode) {
        m_fields.focusNode->attach(m_editor);
        connect(m_fields.focusNode, &richtext::FocusNode::focusChanged, this, [this](bool focused) {
            if (focused && m_fields.onFocus) {
                m_fields.onFocus();
            }
        });
    }
}

CustomQuillField::~CustomQuillField()
{
    if (m_focusNode && m_focusNode->widget() == m_editor) {
        m_focusNode->attach(nullptr);
    }
}

void CustomQuillField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_window != window()) {
        if (m_window) {
            m_window->removeEventFilter(this);
        }
        m_window = window();
        m_window->installEventFilter(this);
    }
    followWindowSize();
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_fields.autoFocus) {
            m_editor->setFocus(Qt::OtherFocusReason);
        }
    }
}

bool CustomQuillField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        followWindowSize();
    }
    return QWidget::eventFilter(watched, event);
}

void CustomQuillField::followWindowSize()
{
    if (!m_window || m_window == this) {
        return;
    }
    const QSize windowSize = m_window->size();
    setFixedSize(int(windowSize.width() * m_fields.widthFactor),
                 int(windowSize.height() * m_fields.heightFactor));
}

void CustomQuillField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont(this->font());
    const QFontMetrics metrics(font);
    const int labelHeight = metrics.height();
    const QRectF box = QRectF(rect()).adjusted(0.5, labelHeight / 2.0, -0.5, -0.5);
    // The outline, with a gap in its top edge for the label.
    const qreal labelLeft = 12;
    const qreal labelWidth = m_label.isEmpty() ? 0 : metrics.horizontalAdvance(m_label) + 8;
    painter.setPen(QPen(Colors::secondary, 1));
    painter.setBrush(Qt::NoBrush);
    painter.save();
    QRegion clip(rect());
    clip -= QRect(int(labelLeft), 0, int(labelWidth), labelHeight);
    painter.setClipRegion(clip);
    painter.drawRoundedRect(box, 4, 4);
    painter.restore();
    if (!m_label.isEmpty()) {
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRectF(labelLeft + 4, 0, labelWidth, labelHeight), Qt::AlignVCenter,
                         m_label);
    }
}
