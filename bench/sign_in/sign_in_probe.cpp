// A Qt generic plugin for the sign-in benchmark, loaded into Tundro through
// QT_QPA_GENERIC_PLUGINS: TUNDRO_PROBE_SETTLE_MS (1000 when not set) after the sign-in screen
// (Login) has painted, it types the address and the password of TUNDRO_PROBE_EMAIL and
// TUNDRO_PROBE_PASSWORD, clicks "Login", and when the dashboard (HomeLarge) has painted prints
// "signed-in <click> <painted>" (steady clock, ns) and ends the process at once. Without a
// dashboard within 20 s it prints "signed-in failed" and ends.

#include "../support/after_repaint.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

long long nowNs()
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
}

[[noreturn]] void finish(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
    _exit(0);
}

class SignInProbe final : public QObject
{
public:
    // What a user does before the click takes seconds: the kept session has been looked for
    // and the start-up's work is done by then. How many decides which connections opened
    // ahead are still open.
    static int settleMs()
    {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("TUNDRO_PROBE_SETTLE_MS", &ok);
        return ok && ms > 0 ? ms : 1000;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint) {
            return false;
        }
        const QByteArray className = watched->metaObject()->className();
        if (className == "Login" && !m_login) {
            m_login = static_cast<QWidget *>(watched);
            QTimer::singleShot(settleMs(), this, &SignInProbe::signIn);
        } else if (className == "HomeLarge" && m_clickedNs > 0 && !m_painted) {
            m_painted = true;
            afterRepaint([this] {
                finish("signed-in " + QByteArray::number(m_clickedNs) + ' ' +
                       QByteArray::number(nowNs()));
            });
        }
        return false;
    }

private:
    void signIn()
    {
        if (!m_login) {
            finish("signed-in failed: the sign-in screen went");
        }
        const QList<QLineEdit *> fields = m_login->findChildren<QLineEdit *>();
        QAbstractButton *login = nullptr;
        for (QAbstractButton *button : m_login->findChildren<QAbstractButton *>()) {
            if (button->text() == QLatin1String("Login")) {
                login = button;
            }
        }
        if (fields.size() < 2 || !login) {
            finish("signed-in failed: no address and password fields or no Login button");
        }
        fields.at(0)->setText(qEnvironmentVariable("TUNDRO_PROBE_EMAIL"));
        fields.at(1)->setText(qEnvironmentVariable("TUNDRO_PROBE_PASSWORD"));
        // The typed fields are painted before the click, as the user sees them.
        QTimer::singleShot(50, this, [this, login = QPointer<QAbstractButton>(login)] {
            if (!login) {
                finish("signed-in failed: the Login button went");
            }
            QTimer::singleShot(20000, this, [] { finish("signed-in failed: no dashboard"); });
            m_clickedNs = nowNs();
            QTest::mouseClick(login, Qt::LeftButton);
        });
    }

    QPointer<QWidget> m_login;
    long long m_clickedNs = 0;
    bool m_painted = false;
};

} // namespace

class SignInProbePlugin final : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "sign_in_probe.json")

public:
    QObject *create(const QString &, const QString &) override
    {
        auto *probe = new SignInProbe;
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

#include "sign_in_probe.moc"
