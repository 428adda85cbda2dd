#pragma once

#include <QColor>
#include <QFrame>
#include <QLoggingCategory>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

Q_DECLARE_LOGGING_CATEGORY(lcUpdate)

// The in-window dialogs of the update checker and installer: a title, a column of lines (shown
// as plain text) and a row of buttons at the right.
class UpdateMessageDialog final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateMessageDialog)

public:
    explicit UpdateMessageDialog(const QString &title, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);

    QLabel *addText(const QString &text, Qt::Alignment alignment = Qt::AlignLeft,
                    bool bold = false);
    void addWidget(QWidget *widget, Qt::Alignment alignment = {});
    void addSpacing(int height);
    QPushButton *addButton(const QString &text, std::function<void()> onPressed);

    // The texts of the lines in order (for tests and accessibility).
    QStringList lines() const;

private:
    QLabel *m_title = nullptr;
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_buttons = nullptr;
};

// A spinning progress circle.
class BusyCircle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyCircle)

public:
    explicit BusyCircle(QColor color, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    int m_angle = 0;
};

// An open folder, drawn as a vector shape.
class OpenFolderIcon final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenFolderIcon)

public:
    OpenFolderIcon(QColor color, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
