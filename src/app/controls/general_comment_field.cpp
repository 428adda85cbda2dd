/*
 * Stacks a caption over a plain-text editor. The editor is the only holder of the comment, so
 * text() returns what has been typed up to that moment.
 */
#include "controls/general_comment_field.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/theme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

GeneralCommentField::GeneralCommentField(const QString &text, bool readOnly, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(QStringLiteral("General Comment"), this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(13));
    column->addWidget(label);

    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("generalComment"));
    m_editor->setFont(appFont(14));
    m_editor->setPlainText(text);
    m_editor->setReadOnly(readOnly);
    // Tab moves on to the next control instead of putting a tab character into the comment.
    m_editor->setTabChangesFocus(true);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; "
                                           "border-radius: %3px; padding: 4px; }")
                                .arg(Colors::white.name(), Colors::black.name())
                                .arg(Radius::small));
    const int lines = 2;
    // Needs the font set above. With a line spacing of 17 px the height is 2 * 17 + 20 = 54 px;
    // the extra 20 px leave room for the 1 px border and 4 px padding at top and bottom.
    m_editor->setFixedHeight(lines * QFontMetrics(m_editor->font()).lineSpacing() + 20);
    column->addWidget(m_editor);
}

QString GeneralCommentField::text() const
{
    return m_editor->toPlainText();
}
