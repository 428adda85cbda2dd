#pragma once

#include <QWidget>

#include "controls/app_bar.h"
class QPushButton;
class QVBoxLayout;

// What a list or viewer shows in place of its content when it has nothing to show: its top bar
// (the title centred, the clock, today's date and the battery), an empty hourglass in `extra`,
// the bold line "Nothing here" and a button "Back" that closes the page.
class EmptyStatePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EmptyStatePage)

public:
    explicit EmptyStatePage(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    QPushButton *backButton() const { return m_back; }

private:
    AppBar *m_bar = nullptr;
    QPushButton *m_back = nullptr;
};

// The column a viewer or list page lays itself out in, edge to edge: its top bar, then its
// content (or its EmptyStatePage). With primaryBackground the page is filled in `primary`.
QVBoxLayout *makePageColumn(QWidget *page, bool primaryBackground = false);

// The top bar of the viewer and list pages: the title centred and, at the right, the clock,
// today's date and the battery indicator.
AppBar *makeStatusAppBar(const QString &title, QWidget *parent);
