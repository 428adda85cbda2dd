#pragma once

#include "utils/screen_timer.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class AuthTextField;
class BusyButton;
class QAbstractButton;
class QPushButton;

// Sign-up form rules. The values are checked as typed (not trimmed); the error text of the first
// rule that fails, none when valid.
namespace SignupRules {
std::optional<QString> firstName(const QString &text);
std::optional<QString> middleName(const QString &text);
std::optional<QString> lastName(const QString &text);
std::optional<QString> id(const QString &text);
std::optional<QString> email(const QString &text);
std::optional<QString> password(const QString &text);
std::optional<QString> confirmPassword(const QString &text, const QString &password);
} // namespace SignupRules

// One selectable role card of the sign-up form ("Student" or "Teacher").
class RoleCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoleCard)

public:
    RoleCard(const QString &value, const QString &label, bool teacherIcon,
             QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

Q_SIGNALS:
    void tapped(const QString &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_value;
    QString m_label;
    bool m_teacherIcon = false;
    bool m_selected = false;
};

// The account creation screen: names, ID, e-mail, password twice and the role. The account is
// created with the names, the role and the ID as user metadata; the screen then gives way to
// the e-mail confirmation screen.
class Signup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Signup)

public:
    enum Field { FirstName, MiddleName, LastName, Id, Email, Password, ConfirmPassword };
    static constexpr int fieldCount = 7;

    explicit Signup(QWidget *parent = nullptr);
    // timers count down the wait after a refusal for coming too often (the event loop's when
    // empty).
    explicit Signup(ScreenTimerFactory timers, QWidget *parent = nullptr);
    ~Signup() override;

    AuthTextField *field(Field which) const { return m_fields[which]; }
    RoleCard *studentCard() const { return m_student; }
    RoleCard *teacherCard() const { return m_teacher; }
    QAbstractButton *signUpButton() const;
    QPushButton *loginButton() const { return m_login; }
    QString selectedRole() const { return m_role; }
    bool isLoading() const { return m_loading; }
    // Whole seconds before the next sign-up may be sent, after the server refused one for
    // coming too often; 0 when it may.
    int retryWait() const { return m_retryWait; }

    // The sign-up, started by "Sign Up" and by Enter in "Confirm Password".
    QCoro::Task<> signUp();

private:
    void buildUi();
    void updateRole(const QString &role);
    void setLoading(bool loading);

    std::array<AuthTextField *, fieldCount> m_fields{};
    RoleCard *m_student = nullptr;
    RoleCard *m_teacher = nullptr;
    BusyButton *m_signUp = nullptr;
    QPushButton *m_login = nullptr;
    QString m_role = QStringLiteral("student");
    bool m_loading = false;
    int m_retryWait = 0;
    std::unique_ptr<ScreenTimer> m_retryTimer;
};
