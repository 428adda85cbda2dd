#pragma once

#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppBar;
class BackendClient;
class ElidedLabel;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

// What the profile shows for a role: "Student", "Course Instructor", "Overseer", else "Unknown".
QString profileRoleLabel(const QString &role);
// The avatar's letter: the e-mail address's first character in upper case, "?" without one.
QString profileAvatarText(const QString &email);

// "PROFILE": the signed-in user's name, identifier, e-mail address and role, with "Logout" and
// account deletion. It refreshes the profile from the backend when it opens; without a signed-in
// user it gives way to the login.
//
// "Logout" leaves for the login once the session on this computer has ended, also when the
// server could not be told (it says so then), and the account's stores are closed.
//
// Deleting the account asks the user to retype the account's e-mail address, then deletes the
// account on the server, the user's local stores and cached profile, and signs out.
class Profile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Profile)

public:
    // backend: nullptr takes the application's client.
    explicit Profile(QWidget *parent = nullptr);
    explicit Profile(BackendClient *backend, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isLoggingOut() const { return m_loggingOut; }

    QToolButton *deleteButton() const { return m_delete; }
    QPushButton *logoutButton() const { return m_logout; }
    // The texts shown: avatar, user name and the values of "Id number", "Email" and "Role".
    QString avatarText() const;
    QString userNameText() const;
    QString idText() const;
    QString emailText() const;
    QString roleText() const;

    QCoro::Task<> loadUserStats();
    QCoro::Task<> logout();
    QCoro::Task<> deleteAcct();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setupUi();
    QWidget *buildStatTile(const QString &label, ElidedLabel **value, QWidget *parent);
    void showProfile();
    void refresh();
    void showDirectSnackBar(const QString &message);

    BackendClient *m_backend = nullptr;
    bool m_started = false;
    bool m_loading = true;
    bool m_loggingOut = false;
    // Work not yet sent is being sent before the sign-out.
    bool m_sendingFirst = false;
    bool m_deleting = false;

    AppBar *m_bar = nullptr;
    QToolButton *m_delete = nullptr;
    QStackedWidget *m_views = nullptr;
    QWidget *m_spinnerView = nullptr;
    QWidget *m_profileView = nullptr;
    QLabel *m_avatar = nullptr;
    ElidedLabel *m_userName = nullptr;
    ElidedLabel *m_id = nullptr;
    ElidedLabel *m_email = nullptr;
    ElidedLabel *m_role = nullptr;
    QPushButton *m_logout = nullptr;
    QWidget *m_logoutSpinner = nullptr;
};
