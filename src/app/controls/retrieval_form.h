#pragma once

#include "controls/icons.h"

#include <QString>
#include <QWidget>

class AuthTextField;
class BusyButton;
class QAbstractButton;

// What a retrieval page shows for a failed fetch: a message that speaks of a time-out or the
// network becomes "❌ Network issue. Please check your internet connection", any other
// "❌ Unexpected error: " and the message as it is.
QString retrievalFailureText(const QString &message);

// The form of the pages that retrieve an exam, an assignment or a practice by access key and
// access password: the field "Access Key" (any characters), the field "Password" (ASCII letters
// and digits only, typed or pasted; hidden), and the full-width button, which shows a spinner
// and is disabled while busy. The fields are validated only when the button is pressed. Enter
// in the key field moves to the password; Enter in the password field, or on the focused
// button, presses the button. The key field holds the keyboard as the form is first shown, so
// that a key typed at once goes into it.
class RetrievalForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetrievalForm)

public:
    struct Options
    {
        QString keyHint;
        IconKind keyIcon = IconKind::Key;
        // An eye button shows and hides the password; without it the password stays hidden
        // and a lock marks the field.
        bool passwordToggle = false;
        QString buttonLabel;
    };

    explicit RetrievalForm(const Options &options, QWidget *parent = nullptr);

    AuthTextField *keyField() const { return m_key; }
    AuthTextField *passwordField() const { return m_password; }
    QAbstractButton *button() const;

    // The start of a retrieval: the clock check (a wrong clock puts the time-error page on top;
    // the retrieval goes on beneath it), then both fields' validation, each showing its
    // message. True when both are valid and the form was not busy: it is busy now.
    bool start();
    // Tells message as a snack bar and ends the busy state.
    void refuse(const QString &message);
    // The texts with surrounding white space removed.
    QString key() const;
    QString password() const;

    void setBusy(bool busy);
    bool isBusy() const;

Q_SIGNALS:
    // The button was pressed, or Enter in the password field (not while busy).
    void submitted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AuthTextField *m_key = nullptr;
    AuthTextField *m_password = nullptr;
    BusyButton *m_button = nullptr;
    bool m_shownOnce = false;
};
