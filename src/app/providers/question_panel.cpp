#include "providers/question_panel.h"

#include "controls/app_font.h"
#include "controls/icons.h"
#include "controls/optimized_memory_image.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

QuestionPanel::QuestionPanel(Content content, Look look, QWidget *parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_look(look)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_controller = makeViewerController(supSubStyle, this);
    m_controller->loadStored(m_content.question);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);

    if (m_content.image && !m_content.image->isEmpty()) {
        OptimizedMemoryImage::Fields fields;
        fields.bytes = *m_content.image;
        fields.fit = ImageFit::Contain;
        fields.cacheWidth = m_look.thumbnailDecodeWidth;
        m_thumbnail = new OptimizedMemoryImage(fields, this);
        m_thumbnail->setObjectName(QStringLiteral("questionThumbnail"));
        m_thumbnail->setMaximumSize(m_look.thumbnailMax);
        m_thumbnail->setCursor(Qt::PointingHandCursor);
        m_thumbnail->setToolTip(QStringLiteral("Enlarge"));
        m_thumbnail->installEventFilter(this);
        row->addWidget(m_thumbnail, 0, Qt::AlignTop);
    }

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    if (m_content.instruction && !m_content.instruction->isEmpty()) {
        m_instruction = new QLabel(this);
        m_instruction->setTextFormat(Qt::PlainText);
        m_instruction->setText(*m_content.instruction);
        m_instruction->setWordWrap(true);
        QFont font = appFont(14);
        font.setItalic(true);
        m_instruction->setFont(font);
        column->addWidget(m_instruction);
    }
    m_view = makeReadOnlyView(m_controller, false, this);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFixedHeight(m_look.collapsedHeight);
    column->addWidget(m_view);
    m_score = new QLabel(this);
    m_score->setTextFormat(Qt::PlainText);
    m_score->setText(QStringLiteral("Score Possible: ") + NumberFormat::shortest(m_content.score));
    m_score->setFont(appFont(14, QFont::Bold));
    m_score->setAlignment(Qt::AlignRight);
    column->addWidget(m_score);
    row->addLayout(column, 1);

    m_expand = new QToolButton(this);
    m_expand->setObjectName(QStringLiteral("expandQuestion"));
    m_expand->setAutoRaise(true);
    m_expand->setIconSize(QSize(28, 28));
    m_expand->setCursor(Qt::PointingHandCursor);
    m_expand->setFocusPolicy(Qt::TabFocus); // Tab reaches it; a click leaves the focus where it is
    connect(m_expand, &QToolButton::clicked, this, &QuestionPanel::toggleExpanded);
    row->addWidget(m_expand, 0, Qt::AlignTop);
    updateExpandIcon();

    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(int(m_look.fade.count()));
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_view->setFixedHeight(value.toInt());
        if (m_fadingOut) {
            if (auto *effect =
                    qobject_cast<QGraphicsOpacityEffect *>(m_fadingOut->graphicsEffect())) {
                effect->setOpacity(1.0 -
                                   m_animation->currentTime() / double(m_animation->duration()));
            }
        }
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_fadingOut) {
            m_fadingOut->deleteLater();
        }
        settleHeight();
    });
    // A question shown in full follows its document's height (the panel's width changes it).
    connect(m_view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, [this] {
                if (m_animation->state() != QAbstractAnimation::Running) {
                    settleHeight();
                }
            });
}

QuestionPanel::~QuestionPanel() = default;

int QuestionPanel::fullHeight() const
{
    const int document =
        int(std::ceil(m_view->document()->size().height())) + 2 * m_view->frameWidth();
    const QWidget *top = window();
    const int cap = top && top != this ? int(top->height() * m_look.expandedMaxShare) : document;
    return std::max(1, std::min(document, std::max(cap, m_look.collapsedHeight)));
}

int QuestionPanel::targetQuestionHeight() const
{
    return m_expanded ? fullHeight() : m_look.collapsedHeight;
}

int QuestionPanel::questionHeight() const
{
    return m_view->height();
}

void QuestionPanel::settleHeight()
{
    m_view->setFixedHeight(targetQuestionHeight());
    m_view->setVerticalScrollBarPolicy(m_expanded ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!m_expanded) {
        m_view->verticalScrollBar()->setValue(0);
    }
}

void QuestionPanel::toggleExpanded()
{
    const int from = m_view->height();
    // The old look fades out over the new one while the question grows or shrinks.
    if (m_fadingOut) {
        delete m_fadingOut;
    }
    if (isVisible()) {
        auto *snapshot = new QLabel(m_view->parentWidget());
        snapshot->setPixmap(m_view->grab());
        snapshot->setGeometry(m_view->geometry());
        snapshot->setAttribute(Qt::WA_TransparentForMouseEvents);
        snapshot->setGraphicsEffect(new QGraphicsOpacityEffect(snapshot));
        snapshot->show();
        snapshot->raise();
        m_fadingOut = snapshot;
    }
    m_expanded = !m_expanded;
    updateExpandIcon();
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!m_expanded) {
        m_view->verticalScrollBar()->setValue(0);
    }
    m_animation->stop();
    m_animation->setStartValue(from);
    m_animation->setEndValue(targetQuestionHeight());
    m_animation->start();
}

void QuestionPanel::updateExpandIcon()
{
    m_expand->setIcon(makeIcon(m_expanded ? IconKind::ExpandLess : IconKind::ExpandMore,
                               palette().color(QPalette::WindowText), 28));
    m_expand->setToolTip(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show more"));
}

QString QuestionPanel::scoreText() const
{
    return m_score->text();
}

QString QuestionPanel::instructionText() const
{
    return m_instruction ? m_instruction->text() : QString();
}

void QuestionPanel::enlargeImage()
{
    Navigator *navigator = Navigator::of(this);
    if (!m_content.image || m_content.image->isEmpty() || !navigator) {
        return;
    }
    OptimizedMemoryImage::Fields fields;
    fields.bytes = *m_content.image;
    fields.fit = ImageFit::Contain;
    fields.filterQuality = Qt::SmoothTransformation;
    fields.cacheWidth = m_look.zoomDecodeWidth;
    auto *zoom = new OptimizedMemoryImage(fields);
    zoom->setObjectName(QStringLiteral("questionZoom"));
    zoom->setFixedSize(m_look.zoomSize.boundedTo(navigator->size() - QSize(32, 32)));
    DialogOptions options;
    options.barrierDismissible = true;
    navigator->showDialog(zoom, options);
}

void QuestionPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(path, m_look.background);
}

void QuestionPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_animation->state() != QAbstractAnimation::Running) {
        settleHeight();
    }
}

bool QuestionPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_thumbnail && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        enlargeImage();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
