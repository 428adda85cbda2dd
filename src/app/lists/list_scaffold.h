#pragma once

#include "lists/list_state.h"
#include "lists/list_widgets.h"
#include "utils/screen_timer.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class CustomSearchBar;
class EmptyStatePage;
class LazyCardList;
class QStackedLayout;
class QVBoxLayout;

// The frame of a list page: its top bar, the search box, and a body that shows the page's
// tiles, the no-results view or (in place of the whole page) its empty-state page. It also keeps
// the page's search text and, for pages with selection mode, the selection.
//
// The search text belongs to the page: every change in the box replaces it and asks the page to
// rebuild; "Clear Search" empties it and rebuilds, but the box keeps showing what was typed
// (the box cannot be set).
class ListScaffold final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListScaffold)

public:
    struct Setup
    {
        QString title;
        QString searchHint;
        // The clock, today's date and the battery at the right of the top bar.
        bool withStatus = true;
        // The height of every tile.
        int tileHeight = 76;
        // The long press of the tiles; tests step it.
        ScreenTimerFactory timers = qtScreenTimers();
    };

    // rebuild runs whenever the search text changes: the page lists its entries again and
    // calls one of the show functions below.
    ListScaffold(Setup setup, std::function<void()> rebuild, QWidget *parent = nullptr);
    ~ListScaffold() override;

    // A list page's whole content: page gets its column, holding only the new scaffold.
    static ListScaffold *fillPage(QWidget *page, Setup setup, std::function<void()> rebuild);

    // Runs the page's rebuild function.
    void rebuild();

    ListTopBar *topBar() const { return m_topBar; }
    CustomSearchBar *searchBar() const { return m_searchBar; }
    const QString &searchText() const { return m_searchText; }
    // What the box reports: the page's new search text (and a rebuild).
    void setSearchText(const QString &text);
    // "Clear Search": empties the page's search text and rebuilds.
    void clearSearch();

    // The body lists count tiles, built lazily: tileAt(i) describes entry i, keyAt(i) gives its
    // key for the selection.
    void showTiles(int count, std::function<ListTileSpec(int)> tileAt,
                   std::function<QString(int)> keyAt);
    // The body shows widget (a page's own cards, ExpandableCardList) in place of the tiles; it
    // lists visibleKeys, the keys "Select all" takes. The scaffold owns the widget from then on;
    // showing the same widget again keeps it as it is.
    void showWidget(QWidget *widget, QStringList visibleKeys);
    // The body shows the no-results view with line and "Clear Search".
    void showNoResults(const QString &line);
    // A list loaded from the backend: while it loads, a progress bar alone below the top bar;
    // when the load failed, line and a button (label, onRetry) in its place. Both hide the
    // search box until tiles or the no-results view show again.
    void showLoading();
    void showFailure(const QString &line, const QString &retryLabel, std::function<void()> onRetry);
    QWidget *failureView() const { return m_failure; }
    bool isLoading() const;
    // The whole page is replaced by the page that make builds (once; kept while it shows).
    void showEmpty(const std::function<EmptyStatePage *()> &make);

    // Selection mode: adds "Select" at the end of the browsing actions and "Select all",
    // deleteLabel (which runs onDeleteSelected) and "Cancel" as the selecting ones.
    void enableSelection(std::function<void()> onDeleteSelected,
                         const QString &deleteLabel = QStringLiteral("Delete selected"));
    const ListSelection &selection() const { return m_selection; }
    // Turns selection mode to value (flips it without one); leaving it empties the selection.
    void setSelecting(std::optional<bool> value = std::nullopt);
    void toggleSelected(const QString &key);
    // Selects the entries listed now, after the search.
    void selectAllVisible();
    const QStringList &visibleKeys() const { return m_visibleKeys; }

    LazyCardList *tileList() const { return m_tiles; }
    // The built tile of entry index, or null.
    ListTile *tile(int index) const;
    NoResultsView *noResults() const { return m_noResults; }
    EmptyStatePage *emptyPage() const;
    bool isShowingEmpty() const;

Q_SIGNALS:
    // Selection mode or the selection changed (a page with its own cards redraws them).
    void selectionUpdated();

private:
    void selectionChanged();
    // Drops the loading and failure views and shows the search box again.
    void leaveLoadStates();
    // Empties the body and hides the search box for a loading or failure view: the returned
    // holder, shown in the body.
    QWidget *startLoadView();
    QWidget *buildTile(int index, QWidget *parent);

    Setup m_setup;
    std::function<void()> m_rebuild;
    bool m_selectionEnabled = false;
    QString m_searchText;
    ListSelection m_selection;
    QStringList m_visibleKeys;
    std::function<ListTileSpec(int)> m_tileAt;
    std::function<QString(int)> m_keyAt;

    QStackedLayout *m_stack = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_body = nullptr;
    ListTopBar *m_topBar = nullptr;
    CustomSearchBar *m_searchBar = nullptr;
    LazyCardList *m_tiles = nullptr;
    QPointer<NoResultsView> m_noResults;
    QPointer<QWidget> m_widget;
    QPointer<EmptyStatePage> m_empty;
    QPointer<QWidget> m_loading;
    QPointer<QWidget> m_failure;
};
