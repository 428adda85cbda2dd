#include "lists/pagination_controls.h"

#include "controls/app_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

PaginationControls::PaginationControls(int currentPage, int totalPages,
                                       std::function<void()> onNext,
                                       std::function<void()> onPrevious, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("previousPage"));
    m_back->setText(QStringLiteral("←"));
    m_back->setFont(appFont(16, QFont::Bold));
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, this, [onPrevious = std::move(onPrevious)] {
        if (onPrevious) {
            onPrevious();
        }
    });
    row->addWidget(m_back);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(appFont(14));
    row->addWidget(m_text);
    m_forward = new QToolButton(this);
    m_forward->setObjectName(QStringLiteral("nextPage"));
    m_forward->setText(QStringLiteral("→"));
    m_forward->setFont(appFont(16, QFont::Bold));
    m_forward->setAutoRaise(true);
    connect(m_forward, &QToolButton::clicked, this, [onNext = std::move(onNext)] {
        if (onNext) {
            onNext();
        }
    });
    row->addWidget(m_forward);
    setPages(currentPage, totalPages);
}

void PaginationControls::setPages(int currentPage, int totalPages)
{
    m_text->setText(QStringLiteral("%1 of %2").arg(currentPage).arg(totalPages));
    m_back->setEnabled(currentPage >= 2);
    m_forward->setEnabled(currentPage < totalPages);
}

QString PaginationControls::text() const
{
    return m_text->text();
}
