#pragma once

#include <QWidget>

#include "controls/app_bar.h"

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// What a list or viewer shows in place of its content when it has nothing to show: its top bar
// (the title centred, the clock, today's date and the battery), an empty hourglass in `extra`,
// one bold line and one button. By default the line is "Nothing here" and the button "Back"
// closes the page.
class EmptyStatePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStatePage)

public:
    explicit EmptyStatePage(const QString &title, QWidget *parent = nullptr);
    // A page's own line and button (a list's "Create Exam", for example).
    EmptyStatePage(const QString &title, const QString &line, const QString &buttonLabel,
                   std::function<void()> onPressed, QWidget *parent = nullptr);

    QString title() const;
    QString line() const;
    // A wrapped explanation under the line (none by default).
    void setDetail(const QString &text);
    QString detail() const;
    // The one button ("Back" by default).
    QPushButton *backButton() const { return m_back; }

private:
    AppBar *m_bar = nullptr;
    QLabel *m_line = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_back = nullptr;
};

// The column a viewer or list page lays itself out in, edge to edge: its top bar, then its
// content (or its EmptyStatePage). With primaryBackground the page is filled in `primary`.
QVBoxLayout *makePageColumn(QWidget *page, bool primaryBackground = false);

// The top bar of the viewer and list pages: the title centred and, at the right, the clock,
// today's date and the battery indicator.
AppBar *makeStatusAppBar(const QString &title, QWidget *parent);
