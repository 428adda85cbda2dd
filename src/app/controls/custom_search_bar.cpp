#include "controls/custom_search_bar.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/icons.h"
#include "controls/theme.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

CustomSearchBar::CustomSearchBar(const QString &hintText,
                                 std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 8);

    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("searchBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#searchBox { background: %1; border-radius: %2px; }")
                           .arg(Colors::fieldFill.name())
                           .arg(Radius::large));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 2, 4, 2);
    row->setSpacing(4);

    m_edit = new QLineEdit(box);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(hintText);
    m_edit->setFont(appFont(15));
    setSurface(m_edit, Surface::Transparent);
    m_edit->addAction(makeIcon(IconKind::Search, Colors::mutedText), QLineEdit::LeadingPosition);
    row->addWidget(m_edit, 1);

    m_clear = new QToolButton(box);
    m_clear->setIcon(makeIcon(IconKind::Clear, Colors::mutedText));
    m_clear->setToolTip(tr("Clear search"));
    m_clear->setAccessibleName(tr("Clear search"));
    m_clear->setAutoRaise(true);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setVisible(false);
    row->addWidget(m_clear);

    outer->addWidget(box);

    connect(m_edit, &QLineEdit::textChanged, this, &CustomSearchBar::onTextChanged);
    connect(m_clear, &QToolButton::clicked, this, &CustomSearchBar::clear);
}

void CustomSearchBar::onTextChanged(const QString &text)
{
    const bool hasText = !text.isEmpty();
    if (hasText != m_hasText) {
        m_hasText = hasText;
        m_clear->setVisible(hasText);
    }
    if (m_onChanged) {
        m_onChanged(text);
    }
}

void CustomSearchBar::clear()
{
    m_edit->clear();
    // No field of the screen keeps the caret.
    if (QWidget *focused = window()->focusWidget()) {
        focused->clearFocus();
    }
    if (QWidget *focused = QApplication::focusWidget(); focused && focused->window() == window()) {
        focused->clearFocus();
    }
}
