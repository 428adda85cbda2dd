/*
 * Sets up a signed-in teacher, a window and helpers for tests that drive lists of uploaded work
 * and read their tiles, menus, dialogs and snack messages. SetUp comes first, then becomeTeacher,
 * which needs its admin connection and installs the application's client. openList follows and
 * remembers the page's scaffold, which the tile helpers read. The waiting helpers run until a
 * condition holds or a time limit passes.
 */
#pragma once

#include "../db_services/store_fixture.h"
#include "backend_test_env.h"
#include "manual_timers.h"
#include "ui_test_support.h"

#include "controls/lazy_card_list.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "supabase_service/backend_access.h"

#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

// A teacher's list of uploaded work against the local server: the application's routes in a
// window of 1200 x 800, a fake clipboard, the snack bars, stepped long-press timers, and
// teachers made straight in the database and signed in with their stores open.
class UploadedListTest : public UserStoresTest
{
protected:
    static inline const QString kPassword = QStringLiteral("Secret-pass-123");

    void SetUp() override
    {
        // The environment comes first because the admin connection is built from its connection
        // string.
        TUNDRO_REQUIRE_BACKEND(env);
        m_env = env;
        m_pg = std::make_unique<PgAdmin>(m_env.pgConninfo);
        ASSERT_TRUE(m_pg->connected());
        UserStoresTest::SetUp();
        DateTime::setClockForTesting({});
        ServiceRegistry::instance().set<Clipboard>(QString::fromLatin1(Clipboard::serviceName),
                                                   m_clipboard);
        m_navigator.resize(1200, 800);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    void TearDown() override
    {
        // The application holds only a plain pointer to the client that m_client owns, so it is
        // cleared before the fixture's members are destroyed.
        setAppBackendClient(nullptr);
        ServiceRegistry::instance().remove(QString::fromLatin1(Clipboard::serviceName));
        UserStoresTest::TearDown();
    }

    // A new teacher, signed in with stores open.
    QString becomeTeacher()
    {
        const QString email = uniqueEmail(QStringLiteral("teacher"));
        const QString id =
            createConfirmedAccount(*m_pg, email, kPassword, {{"role", QStringLiteral("teacher")}});
        // The profile row carries the same name as the user details passed to signIn below, so
        // server and local stores agree on who the teacher is.
        createProfileRow(*m_pg, id, email, QStringLiteral("Ada Obi"), QString());
        m_client = makeClient(m_env.url, m_env.anonKey);
        EXPECT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPassword)));
        setAppBackendClient(m_client.get());
        const OpenBoxesResult opened =
            signIn(id, QVariantMap{{QStringLiteral("user_name"), QStringLiteral("Ada Obi")},
                                   {QStringLiteral("role"), QStringLiteral("teacher")}});
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return id;
    }

    // Pushes page and waits for its first load; the tile helpers below read its scaffold.
    template<class Page> Page *openList(Page *page)
    {
        m_navigator.push(page);
        // This points into the page opened last, so a second openList turns the tile helpers to
        // the new page.
        m_scaffold = page->scaffold();
        EXPECT_TRUE(processUntil([page] { return !page->scaffold()->isLoading(); }, 15000));
        return page;
    }

    // A position without a tile gives an empty string, so an index in the result is also the index
    // in the list.
    QStringList tileTitles() const
    {
        QStringList titles;
        for (int i = 0; i < m_scaffold->tileList()->count(); ++i) {
            ListTile *tile = m_scaffold->tile(i);
            titles << (tile ? tile->title() : QString());
        }
        return titles;
    }
    // With two tiles of the same title the first one is returned, and nullptr when none matches.
    ListTile *tileNamed(const QString &name) const
    {
        for (int i = 0; i < m_scaffold->tileList()->count(); ++i) {
            if (m_scaffold->tile(i) && m_scaffold->tile(i)->title() == name) {
                return m_scaffold->tile(i);
            }
        }
        return nullptr;
    }
    // The menu's entries, a divider as "---".
    static QStringList menuOf(ListTile *tile)
    {
        QStringList entries;
        for (QAction *action : tile->menu()->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        return entries;
    }

    QWidget *dialog() const
    {
        return m_navigator.isDialogOpen() ? m_navigator.currentWidget() : nullptr;
    }
    // Matches the object name or the visible text, so a button can be found by either. Gives
    // nullptr when no dialog is open or no button fits.
    QAbstractButton *dialogButton(const QString &label) const
    {
        QWidget *shown = dialog();
        if (!shown) {
            return nullptr;
        }
        for (QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
            if (button->objectName() == label || button->text() == label) {
                return button;
            }
        }
        return nullptr;
    }
    bool waitForButton(const QString &label)
    {
        return processUntil([this, label] { return dialogButton(label) != nullptr; }, 15000);
    }
    // Returns false, without clicking, if the button does not appear in 15 seconds. The second
    // lookup follows the successful wait directly, so it finds the button again.
    bool pressInDialog(const QString &label)
    {
        if (!waitForButton(label)) {
            return false;
        }
        dialogButton(label)->click();
        return true;
    }
    // The texts the dialog on top shows.
    QStringList dialogTexts() const
    {
        QStringList texts;
        if (QWidget *shown = dialog()) {
            for (QLabel *label : shown->findChildren<QLabel *>()) {
                if (!label->text().isEmpty()) {
                    texts << label->text();
                }
            }
        }
        return texts;
    }
    bool waitForMessage(const QString &message)
    {
        // A message captured before this call also ends the wait.
        return processUntil([this, message] { return m_snacks.messages().contains(message); },
                            20000);
    }

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
    // Declared before m_navigator, so the navigator is destroyed first and the client after it.
    std::unique_ptr<HttpBackendClient> m_client;
    // Shared with the service registry; kept here by its concrete type so that tests can look into
    // it.
    std::shared_ptr<FakeClipboard> m_clipboard = std::make_shared<FakeClipboard>();
    SnackCapture m_snacks;
    ManualTimers m_timers;
    Navigator m_navigator;
    // Null until openList runs, so the tile helpers must not be called earlier.
    ListScaffold *m_scaffold = nullptr;
};
