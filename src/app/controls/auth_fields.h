#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QLineEdit;
class QFrame;
class QTimer;
class QToolButton;

// Pictograms of the account screens, painted as vector shapes.
enum class AuthIcon { School, Person, Eye, EyeOff, Cancel };
QPixmap authIconPixmap(AuthIcon icon, const QColor &color, int size);

// Fills page with a scrollable, transparent area with a new, empty card in its centre, so that
// the application background shows around the card. Build the card's contents into it: widgets
// made where they stay are styled once (moving a styled tree styles all of it again).
QFrame *centredCard(QWidget *page);

// One labelled single-line field of the account forms: the label above, the text, and the
// error of the last validation below. A password field hides its text and has an eye button
// that shows it.
class AuthTextField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthTextField)

public:
    // Gives the error text for a value, none when the value is valid.
    using Validator = std::function<std::optional<QString>(const QString &)>;

    AuthTextField(const QString &label, Validator validator, bool password = false,
                  QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *visibilityButton() const { return m_eye; }
    QString text() const;
    QString labelText() const;

    // Runs the validator and shows its error (or none); true when the value is valid. Once
    // shown, the error follows every change of the text and goes when the value is valid.
    bool validate();
    QString errorText() const;

    bool isTextVisible() const { return m_textVisible; }
    void setTextVisible(bool visible);

private:
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QToolButton *m_eye = nullptr;
    QLabel *m_error = nullptr;
    Validator m_validator;
    bool m_textVisible = true;
};

// A small turning arc shown in place of a button's label while its request runs.
class ProgressSpinner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressSpinner)

public:
    explicit ProgressSpinner(const QColor &color, int size, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_color;
    int m_size = 20;
    int m_angle = 0;
    QTimer *m_timer = nullptr;
};

// A text button of the account forms ("Sign Up", "Forgot Password?"): the theme's link look,
// outlined while it has the keyboard focus; Enter presses it as Space does.
QPushButton *makeLinkButton(const QString &text, QWidget *parent);

// The full-width main button of an account form: its label, or a spinner while busy (disabled
// then).
class BusyButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyButton)

public:
    BusyButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QAbstractButton *button() const;
    QString label() const { return m_label; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreSpinner();

    QString m_label;
    bool m_busy = false;
    QPushButton *m_button = nullptr;
    ProgressSpinner *m_spinner = nullptr;
};
