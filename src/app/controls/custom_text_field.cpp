#include "controls/custom_text_field.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int maxLines = 4;
}

CustomTextField::CustomTextField(QTextDocument *controller, std::optional<bool> autofocus,
                                 Validator validator, std::optional<QString> labelText,
                                 QWidget *parent)
    : QWidget(parent)
    , m_validator(std::move(validator))
    , m_labelText(std::move(labelText))
    , m_autofocus(autofocus.value_or(false))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(appFont(17, QFont::DemiBold));
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, Colors::secondary);
    m_label->setPalette(labelPalette);
    m_label->setText(m_labelText.value_or(QString()));
    m_label->setVisible(m_labelText.has_value());
    layout->addWidget(m_label);

    m_editor = new QPlainTextEdit(this);
    if (controller) {
        if (!qobject_cast<QPlainTextDocumentLayout *>(controller->documentLayout())) {
            controller->setDocumentLayout(new QPlainTextDocumentLayout(controller));
        }
        m_editor->setDocument(controller);
    }
    m_editor->setTabChangesFocus(true);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setPlaceholderText(m_labelText.value_or(QString()));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; "
                                           "border-radius: %2px; background: white; }")
                                .arg(Colors::primary.darker(140).name())
                                .arg(Radius::small));
    layout->addWidget(m_editor);

    m_error = new QLabel(this);
    m_error->setTextFormat(Qt::PlainText);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, Colors::fieldError);
    m_error->setPalette(errorPalette);
    // A field that can show an error keeps the error's line, so that the fields and buttons
    // below stay where they are when it shows and goes.
    QSizePolicy errorPolicy = m_error->sizePolicy();
    errorPolicy.setRetainSizeWhenHidden(static_cast<bool>(m_validator));
    m_error->setSizePolicy(errorPolicy);
    m_error->hide();
    layout->addWidget(m_error);

    connect(m_editor->document(), &QTextDocument::contentsChanged, this,
            &CustomTextField::textChanged);
    m_editor->installEventFilter(this);
    updateHeight();
}

void CustomTextField::setSingleLine(bool singleLine)
{
    m_singleLine = singleLine;
    m_editor->setLineWrapMode(singleLine ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    m_editor->setHorizontalScrollBarPolicy(singleLine ? Qt::ScrollBarAlwaysOff
                                                      : Qt::ScrollBarAsNeeded);
    updateHeight();
}

bool CustomTextField::eventFilter(QObject *watched, QEvent *event)
{
    // A one-line field takes no line break from the keyboard.
    if (m_singleLine && watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CustomTextField::textChanged()
{
    updateHeight();
    // An error that is showing follows the text: it goes as soon as the value is valid.
    if (!m_error->isHidden()) {
        validate();
    }
}

QString CustomTextField::text() const
{
    return m_editor->toPlainText();
}

bool CustomTextField::validate()
{
    std::optional<QString> error;
    if (m_validator) {
        error = m_validator(text());
    }
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    return !error.has_value();
}

QString CustomTextField::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void CustomTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autofocus && !m_focusedOnce) {
        m_focusedOnce = true;
        m_editor->setFocus(Qt::OtherFocusReason);
    }
    updateHeight();
}

void CustomTextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateHeight();
}

void CustomTextField::updateHeight()
{
    // Count the laid-out lines of the text (wrapped lines included).
    int lines = 0;
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next()) {
        lines +=
            block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    }
    const int most = m_singleLine ? 1 : maxLines;
    m_visibleLines = std::clamp(lines, 1, most);
    const QFontMetrics metrics(m_editor->font());
    const int frame = 2 * m_editor->frameWidth();
    const int margins = static_cast<int>(2 * m_editor->document()->documentMargin());
    m_editor->setFixedHeight(m_visibleLines * metrics.lineSpacing() + frame + margins + 2);
    m_editor->setVerticalScrollBarPolicy(lines > most ? Qt::ScrollBarAsNeeded
                                                      : Qt::ScrollBarAlwaysOff);
}

bool validateFields(std::initializer_list<CustomTextField *> fields)
{
    bool valid = true;
    for (CustomTextField *field : fields) {
        valid = field->validate() && valid;
    }
    return valid;
}
