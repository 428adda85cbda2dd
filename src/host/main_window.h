#pragma once

#include <QMainWindow>

// The application's one window. It holds no state of its own: App fills it and sets its title,
// size and flags through the window manager service.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(QWidget *parent = nullptr);
};
