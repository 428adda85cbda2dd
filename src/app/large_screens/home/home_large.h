#pragma once

#include "local_store/store.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

class AppBar;
class CustomNormalButton;
class HomeOptionsButton;
class HomeRockingWarning;
class QLabel;
class QMenu;
class QVariantAnimation;
class QWidgetAction;

// The dashboard a signed-in user sees first: who is signed in, the time, the date and the
// battery, one button per feature the user's role allows, a warning when exam submissions wait
// to be sent again, and an options button (feedback, recycle bin, update check). On start it
// checks silently for a newer version and, when there is one, marks the options button and
// offers the update.
class HomeLarge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLarge)

public:
    explicit HomeLarge(QWidget *parent = nullptr);
    // manifestUrl: where the update checks read the manifest (tests use a loopback server).
    explicit HomeLarge(QString manifestUrl, QWidget *parent = nullptr);
    ~HomeLarge() override;

    // Builds the parts of the dashboard that are the same for every account (the bar with its
    // title and status, the feature tiles, the options button) at size and paints them once off
    // screen, then drops them: the dashboard that follows a sign-in finds their fonts, glyphs
    // and shadows made. Reads nothing of any account.
    static void warmUp(QSize size, qreal devicePixelRatio);
    // Lays out and paints this dashboard once off screen at its size, not shown yet, with every
    // feature button: its first paint on screen then finds its texts and glyphs made. For a
    // dashboard built before anyone signed in; showing it leaves the buttons of the account.
    void paintAhead(qreal devicePixelRatio);

    // The first character of text, upper-cased; "?" for an empty text.
    static QString getInitial(const QString &text);

    QString avatarText() const;
    // The captions of the feature buttons shown now, in order.
    QStringList visibleCaptions() const;
    CustomNormalButton *featureButton(const QString &caption) const;
    bool isPendingWarningShown() const;
    // The dialog telling the user about their saved data (StoreNotices) while it is open.
    QWidget *storeNoticeDialog() const { return m_storeNotice; }
    // Title of that dialog.
    static QString storeNoticeTitle();
    bool isUpdateAvailable() const { return m_updateAvailable; }
    const std::optional<QString> &updateAddress() const { return m_updateAddress; }
    QWidget *optionsButton() const;
    // The options menu while it is open (built anew at every opening), else nullptr.
    QMenu *optionsMenu() const;
    void openOptionsMenu();

Q_SIGNALS:
    // The silent update check has ended (with or without a newer version).
    void updateCheckFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Right { Create, Take };
    struct Feature
    {
        QString caption;
        Right right;
        bool clockCheck;
        std::function<void(HomeLarge *)> open;
        CustomNormalButton *button = nullptr;
    };

    // Every feature the dashboard offers, in order, without its button.
    static std::vector<Feature> featureTable();
    void buildTopBar(AppBar *bar);
    // The avatar shows the initial of the account signed in as the dashboard shows (it may have
    // been built before anyone signed in).
    void showSignedInAccount();
    QWidget *buildGroup(std::vector<Feature> &features, size_t first, size_t last);
    void refreshRights();
    void press(size_t index);
    void watchPendingStores();
    // Tells the signed-in user, once, what went wrong with their saved data.
    void tellStoreNotices();
    void refreshPendingWarning();
    void placeOptionsButton();
    QCoro::Task<> checkForUpdate();
    void checkForUpdatesFromMenu();

    static bool hasRight(Right right);

    QString m_manifestUrl;
    bool m_started = false;
    bool m_updateAvailable = false;
    std::optional<QString> m_updateAddress;
    std::vector<Feature> m_features;
    QLabel *m_avatar = nullptr;
    QVariantAnimation *m_animController = nullptr;
    HomeRockingWarning *m_pendingWarning = nullptr;
    HomeOptionsButton *m_options = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_storeNotice;
    bool m_watchingPending = false;
};
