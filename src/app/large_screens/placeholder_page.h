#pragma once

#include <QWidget>

class AppBar;

// The least form of a page that is not built yet: its title in the top bar over the
// background. Each such page is replaced by the real screen of the same class.
class PlaceholderPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaceholderPage)

public:
    explicit PlaceholderPage(const QString &title, QWidget *parent = nullptr);

    QString title() const;

private:
    AppBar *m_bar = nullptr;
};
