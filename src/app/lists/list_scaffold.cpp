#include "lists/list_scaffold.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "controls/theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <QStackedLayout>
#include <QVBoxLayout>

ListScaffold::ListScaffold(Setup setup, std::function<void()> rebuild, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
    , m_rebuild(std::move(rebuild))
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    m_stack->addWidget(m_content);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new ListTopBar(m_setup.title, m_setup.withStatus, m_content);
    column->addWidget(m_topBar);

    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 0);
    m_searchBar = new CustomSearchBar(
        m_setup.searchHint, [this](const QString &text) { setSearchText(text); }, m_content);
    searchRow->addWidget(m_searchBar);
    column->addLayout(searchRow);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body, 1);
    m_tiles = new LazyCardList(
        0, m_setup.tileHeight,
        [this](int index, QWidget *parent) { return buildTile(index, parent); }, m_content);
    m_body->addWidget(m_tiles, 1);
}

ListScaffold::~ListScaffold() = default;

ListScaffold *ListScaffold::fillPage(QWidget *page, Setup setup, std::function<void()> rebuild)
{
    QVBoxLayout *layout = makePageColumn(page);
    auto *scaffold = new ListScaffold(std::move(setup), std::move(rebuild), page);
    layout->addWidget(scaffold);
    return scaffold;
}

void ListScaffold::rebuild()
{
    if (m_rebuild) {
        m_rebuild();
    }
}

void ListScaffold::setSearchText(const QString &text)
{
    m_searchText = text;
    rebuild();
}

void ListScaffold::clearSearch()
{
    setSearchText(QString());
}

void ListScaffold::showTiles(int count, std::function<ListTileSpec(int)> tileAt,
                             std::function<QString(int)> keyAt)
{
    leaveLoadStates();
    delete m_noResults.data();
    if (m_widget) {
        m_widget->hide();
    }
    m_tileAt = std::move(tileAt);
    m_keyAt = std::move(keyAt);
    m_visibleKeys.clear();
    for (int i = 0; i < count; ++i) {
        m_visibleKeys.append(m_keyAt ? m_keyAt(i) : QString());
    }
    m_tiles->show();
    m_tiles->reset(count);
    m_stack->setCurrentWidget(m_content);
}

void ListScaffold::showWidget(QWidget *widget, QStringList visibleKeys)
{
    leaveLoadStates();
    delete m_noResults.data();
    m_visibleKeys = std::move(visibleKeys);
    m_tiles->reset(0);
    m_tiles->hide();
    if (m_widget != widget) {
        delete m_widget.data();
        m_widget = widget;
        m_body->addWidget(widget, 1);
    }
    widget->show();
    m_stack->setCurrentWidget(m_content);
}

void ListScaffold::showNoResults(const QString &line)
{
    leaveLoadStates();
    m_visibleKeys.clear();
    m_tiles->reset(0);
    m_tiles->hide();
    if (m_widget) {
        m_widget->hide();
    }
    if (m_noResults && m_noResults->line() == line) {
        m_stack->setCurrentWidget(m_content);
        return;
    }
    delete m_noResults.data();
    m_noResults = new NoResultsView(
        line, [this] { clearSearch(); }, m_content);
    m_body->addWidget(m_noResults, 1);
    m_stack->setCurrentWidget(m_content);
}

void ListScaffold::leaveLoadStates()
{
    // Later: "Try Again" may be the button whose click asked for this.
    for (QPointer<QWidget> *view : {&m_loading, &m_failure}) {
        if (*view) {
            (*view)->hide();
            (*view)->deleteLater();
        }
        *view = nullptr;
    }
    m_searchBar->show();
}

QWidget *ListScaffold::startLoadView()
{
    leaveLoadStates();
    delete m_noResults.data();
    if (m_widget) {
        m_widget->hide();
    }
    m_visibleKeys.clear();
    m_tiles->reset(0);
    m_tiles->hide();
    m_searchBar->hide();
    auto *holder = new QWidget(m_content);
    m_body->addWidget(holder, 1);
    m_stack->setCurrentWidget(m_content);
    return holder;
}

void ListScaffold::showLoading()
{
    QWidget *holder = startLoadView();
    auto *column = new QVBoxLayout(holder);
    column->addStretch(1);
    auto *bar = new QProgressBar(holder);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(240);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_loading = holder;
}

bool ListScaffold::isLoading() const
{
    return m_loading != nullptr;
}

void ListScaffold::showFailure(const QString &line, const QString &retryLabel,
                               std::function<void()> onRetry)
{
    QWidget *holder = startLoadView();
    auto *column = new QVBoxLayout(holder);
    column->setSpacing(16);
    column->addStretch(1);
    auto *text = new QLabel(line, holder);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(appFont(16));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, Colors::accent);
    text->setPalette(pal);
    column->addWidget(text);
    auto *retry = new QPushButton(retryLabel, holder);
    retry->setObjectName(retryLabel);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFont(appFont(14, QFont::Bold));
    setActionLook(retry, ActionFill::Secondary, ActionSize::Regular);
    connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) {
            onRetry();
        }
    });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_failure = holder;
}

void ListScaffold::showEmpty(const std::function<EmptyStatePage *()> &make)
{
    leaveLoadStates();
    m_visibleKeys.clear();
    m_tiles->reset(0);
    if (!m_empty) {
        m_empty = make();
        m_stack->addWidget(m_empty);
    }
    m_stack->setCurrentWidget(m_empty);
}

EmptyStatePage *ListScaffold::emptyPage() const
{
    return m_empty;
}

bool ListScaffold::isShowingEmpty() const
{
    return m_empty && m_stack->currentWidget() == m_empty;
}

void ListScaffold::enableSelection(std::function<void()> onDeleteSelected,
                                   const QString &deleteLabel)
{
    m_selectionEnabled = true;
    using Mode = ListTopBar::Mode;
    m_topBar->addIconAction(Mode::Browsing, IconKind::Checklist, QStringLiteral("Select"),
                            [this] { setSelecting(); });
    m_topBar->addIconAction(Mode::Selecting, IconKind::SelectAll, QStringLiteral("Select all"),
                            [this] { selectAllVisible(); });
    m_topBar->addIconAction(Mode::Selecting, IconKind::Delete, deleteLabel,
                            std::move(onDeleteSelected));
    m_topBar->addIconAction(Mode::Selecting, IconKind::Clear, QStringLiteral("Cancel"),
                            [this] { setSelecting(false); });
}

void ListScaffold::setSelecting(std::optional<bool> value)
{
    m_selection.setSelecting(value);
    selectionChanged();
}

void ListScaffold::toggleSelected(const QString &key)
{
    m_selection.toggle(key);
    selectionChanged();
}

void ListScaffold::selectAllVisible()
{
    m_selection.selectAll(m_visibleKeys);
    selectionChanged();
}

ListTile *ListScaffold::tile(int index) const
{
    return qobject_cast<ListTile *>(m_tiles->card(index));
}

void ListScaffold::selectionChanged()
{
    m_topBar->showMode(m_selection.isSelecting() ? ListTopBar::Mode::Selecting
                                                 : ListTopBar::Mode::Browsing,
                       m_selection.count());
    Q_EMIT selectionUpdated();
    for (int i = 0; i < m_tiles->count(); ++i) {
        if (ListTile *built = tile(i)) {
            built->setSelectionState(m_selection.isSelecting(),
                                     m_selection.contains(m_visibleKeys.value(i)));
        }
    }
}

QWidget *ListScaffold::buildTile(int index, QWidget *parent)
{
    const QString key = m_visibleKeys.value(index);
    std::function<void()> onLongPress;
    if (m_selectionEnabled) {
        // A long press turns selection mode on with this entry selected.
        onLongPress = [this, key] {
            m_selection.setSelecting(true);
            m_selection.select(key);
            selectionChanged();
        };
    }
    auto *built = new ListTile(
        m_tileAt ? m_tileAt(index) : ListTileSpec{}, std::move(onLongPress),
        [this, key] { toggleSelected(key); }, m_setup.timers, parent);
    built->setSelectionState(m_selection.isSelecting(), m_selection.contains(key));
    return built;
}
