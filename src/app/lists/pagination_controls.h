#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

// The paging bar: a back arrow, "<page> of <pages>" and a forward arrow; each arrow is enabled
// only when there is a page that way.
class PaginationControls final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaginationControls)

public:
    PaginationControls(int currentPage, int totalPages, std::function<void()> onNext,
                       std::function<void()> onPrevious, QWidget *parent = nullptr);

    void setPages(int currentPage, int totalPages);
    QString text() const;
    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }

private:
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QLabel *m_text = nullptr;
};
