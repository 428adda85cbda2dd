#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class HomeLarge;
class QVBoxLayout;
class SessionKeepHold;
struct AuthStateEvent;

// The application's first screen. Sets up the window, then follows the backend's auth-state
// stream: the login screen without a user, a notice for an unconfirmed e-mail address, a spinner
// while the profile loads (profile row, cache, stores, trusted time, recovery of incomplete
// attempts, clock check), and the home dashboard once it has. When the row cannot be loaded it
// continues from a cached row of the same user at most 48 hours old (OfflineModeDialog). When the
// account's stores are open in another window of the application, it says so instead of
// pointing at the network.
//
// One profile load runs at a time per sign-in: repeated auth events and redraws while a load
// runs start no second one, and a load that belongs to an earlier sign-in changes nothing when
// it ends.
class AuthWrapper final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthWrapper)

public:
    enum class View {
        None,
        Login,
        Unconfirmed,
        LoadFailed,
        // The load failed because another window of the application has the account's stores.
        OpenElsewhere,
        Loading,
        Waiting,
        StreamError,
        Home
    };
    Q_ENUM(View)

    static constexpr std::chrono::seconds profileLoadTimeout{10};
    // How long the sign-in screen stays on the display, its button busy, once the sign-in is
    // accepted, before the loading page replaces it: most loads end sooner, and the dashboard
    // then follows the sign-in screen without a loading page that shows for an instant.
    static constexpr std::chrono::milliseconds quietLoadingTime{200};

    explicit AuthWrapper(QWidget *parent = nullptr);
    ~AuthWrapper() override;

    View view() const { return m_view; }
    // The widget of the current view (Login, HomeLarge, a notice or the spinner page).
    QWidget *viewWidget() const { return m_viewWidget; }
    bool profileLoaded() const { return m_profileLoaded; }
    bool loadFailed() const { return m_loadFailed; }
    // Profile loads started so far (each sign-in should need one).
    int loadsStarted() const { return m_loadsStarted; }

    // The window as the gate sets it up when it is made: resizable, with the normal title bar,
    // the application's title, 1200 x 800 and at least 1000 x 750 (as far as its screen has
    // room), through the window manager service of the registry.
    static void setUpWindow();

private:
    void onAuthStateChanged(const AuthStateEvent &event);
    // Chooses the view from the session and the flags; schedules a load when one is due.
    void decide();
    void clearFlags();
    void showView(View view);
    // Puts widget in place of the view shown now, as the view of m_view.
    void placeView(QWidget *widget);
    // Holds the keeping of the session in the keyring while the sign-in goes on (m_view), lets
    // it go once a screen of its own shows.
    void holdSessionKeeping();
    QWidget *makeNotice(const QString &text, const QString &buttonLabel,
                        void (AuthWrapper::*onPressed)());
    QWidget *makeSpinnerPage();

    void retryLoad();
    void restartSignup();
    void retrySession();

    QCoro::Task<> _loadProfile(int generation);
    // Loads the row, caches it and opens the stores; false when any of that failed.
    QCoro::Task<bool> loadFreshProfile(QString userId);
    // Opens the stores from the cached row of userId; false when there is none or that failed.
    // The trusted time is fetched again unless timeChecked says it was fetched already.
    QCoro::Task<bool> loadCachedProfile(QString userId, QPointer<AuthWrapper> self, int generation,
                                        bool timeChecked);
    QCoro::Task<> _checkIncompleteExams();
    // Builds the dashboard, not shown, at the gate's size, unless one is built already: while the
    // sign-in screen waits for the user (painted once off screen as well, paintAhead), or while a
    // kept session's profile loads. Showing it is then all that is left once the load ends; it
    // reads the account as it shows.
    void prepareHome(bool paintAhead);
    void dropPreparedHome();
    QCoro::Task<> runRestart();
    // The load of generation is still the current one and the gate is shown.
    bool isCurrent(const QPointer<AuthWrapper> &self, int generation) const;

    QVBoxLayout *m_layout = nullptr;
    View m_view = View::None;
    QPointer<QWidget> m_viewWidget;

    bool m_profileLoaded = false;
    bool m_loadFailed = false;
    // The last load failed because another process has the account's stores open.
    bool m_openElsewhere = false;
    // Whether the stream has delivered an event yet, and whether the latest was an error.
    bool m_streamStarted = false;
    bool m_streamError = false;
    // Raised whenever the flags are cleared: a load started before that belongs to an earlier
    // sign-in (or an earlier retry) and its outcome is dropped.
    int m_generation = 0;
    // The generation whose load is scheduled or running; -1 when none.
    int m_loadingGeneration = -1;
    int m_loadsStarted = 0;
    bool m_restartRunning = false;
    // The account the flags describe.
    QString m_flagsUserId;
    // The dashboard built ahead, not shown yet: it holds nothing of an account until it shows, so
    // it is kept for whoever signs in.
    QPointer<HomeLarge> m_preparedHome;
    // Held while a sign-in is under way (the login, its loading): the session it brings is
    // written into the keyring once the dashboard or a notice shows.
    std::unique_ptr<SessionKeepHold> m_keepHold;
};

// The short notice that the gate continues from a cached profile.
class OfflineModeDialog final
{
public:
    static constexpr std::chrono::milliseconds displayTime{3000};

    // Shows the notice over context's navigator (not closed by a click outside) and closes it
    // after displayTime while context still exists. Does nothing when context is gone.
    static void show(QWidget *context, std::chrono::seconds age);
    // "59m", "5h", "1d 23h".
    static QString _formatDuration(std::chrono::seconds age);
};
