#include "lists/submissions_page.h"

#include "constants/colors.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "lists/list_widgets.h"
#include "lists/pagination_controls.h"
#include "supabase_service/backend_access.h"

#include "backend/backend_client.h"
#include "ui/navigator.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *barLabel(const QString &text, QWidget *parent)
{
    QLabel *label = tileLabel(text, parent);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colors::primary);
    label->setPalette(pal);
    return label;
}

} // namespace

SubmissionsPage::SubmissionsPage(SubmissionsPageRules rules, QWidget *parent)
    : QWidget(parent)
    , m_rules(std::move(rules))
{
    QVBoxLayout *layout = makePageColumn(this);
    m_topBar = new ListTopBar(m_rules.title, true, this);
    // A labelled choice of the top bar, named name; picking an entry runs pick with its text.
    const auto addChoice = [this](const QString &label, const QString &name,
                                  const QStringList &entries,
                                  void (SubmissionsPage::*pick)(const QString &)) {
        m_topBar->addWidget(ListTopBar::Mode::Browsing, barLabel(label, m_topBar));
        auto *box = new QComboBox(m_topBar);
        box->setObjectName(name);
        box->addItems(entries);
        // In a narrow window the choice gives way (its text cut) before the page's title.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(4);
        connect(box, &QComboBox::textActivated, this, pick);
        m_topBar->addWidget(ListTopBar::Mode::Browsing, box);
        return box;
    };
    m_filterBox = addChoice(QStringLiteral("Filter: "), QStringLiteral("filter"),
                            m_rules.filterNames, &SubmissionsPage::setFilter);
    auto *gap = new QWidget(m_topBar);
    gap->setFixedWidth(12);
    m_topBar->addWidget(ListTopBar::Mode::Browsing, gap);
    m_sortBox = addChoice(QStringLiteral("Sort by: "), QStringLiteral("sort"), m_rules.sortNames,
                          &SubmissionsPage::setSortOrder);
    layout->addWidget(m_topBar);

    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);
    m_search = new CustomSearchBar(
        m_rules.searchHint, [this](const QString &text) { setSearchText(text); }, m_body);
    column->addWidget(m_search);
    auto *paging = new QHBoxLayout;
    m_pagination = new PaginationControls(
        1, 0, [this] { nextPage(); }, [this] { previousPage(); }, m_body);
    paging->addWidget(m_pagination);
    paging->addStretch(1);
    paging->addWidget(tileLabel(QStringLiteral("Rows per page:"), m_body));
    m_rowsBox = new QComboBox(m_body);
    m_rowsBox->setObjectName(QStringLiteral("rowsPerPage"));
    m_rowsBox->addItems({QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("50")});
    m_rowsBox->setCurrentText(QStringLiteral("20"));
    connect(m_rowsBox, &QComboBox::textActivated, this,
            [this](const QString &text) { changeRowsPerPage(text.toInt()); });
    paging->addWidget(m_rowsBox);
    column->addLayout(paging);
    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *listHolder = new QWidget;
    listHolder->setObjectName(QStringLiteral("submissionList"));
    setSurface(listHolder, Surface::Transparent);
    m_list = new QVBoxLayout(listHolder);
    m_list->setContentsMargins(m_rules.listMargins);
    m_list->setSpacing(m_rules.listSpacing);
    m_none = tileLabel(QStringLiteral("No submissions found."), listHolder, 16);
    m_none->setAlignment(Qt::AlignCenter);
    m_list->addWidget(m_none);
    m_list->addStretch(1);
    setSeeThroughWidget(scroll, listHolder);
    column->addWidget(scroll, 1);
    layout->addWidget(m_body, 1);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(240);
    layout->addWidget(m_progress, 0, Qt::AlignHCenter);
    layout->addStretch(0);
    rebuild();
    // Started once the page is on the navigator, where its message shows.
    QMetaObject::invokeMethod(
        this, [this] { loadSubmissions(); }, Qt::QueuedConnection);
}

SubmissionsPage::~SubmissionsPage() = default;

QList<QVariantMap> SubmissionsPage::filteredSubmissions() const
{
    return m_rules.filterRows(m_rows, m_filter, m_searchText);
}

QList<QVariantMap> SubmissionsPage::sortedFilteredSubmissions() const
{
    return m_rules.sortRows(filteredSubmissions(), m_sort);
}

int SubmissionsPage::totalPages() const
{
    return pageCount(filteredSubmissions().size(), m_rowsPerPage);
}

QList<QVariantMap> SubmissionsPage::paginatedSubmissions() const
{
    return pageOf(sortedFilteredSubmissions(), m_page, m_rowsPerPage);
}

void SubmissionsPage::setFilter(const QString &filter)
{
    m_filter = filter;
    m_filterBox->setCurrentText(filter);
    resetPagination();
}

void SubmissionsPage::setSortOrder(const QString &order)
{
    m_sort = order;
    m_sortBox->setCurrentText(order);
    resetPagination();
}

void SubmissionsPage::setSearchText(const QString &text)
{
    m_searchText = text;
    resetPagination();
}

void SubmissionsPage::changeRowsPerPage(std::optional<int> value)
{
    if (!value || *value <= 0) {
        return;
    }
    m_rowsPerPage = *value;
    m_rowsBox->setCurrentText(QString::number(*value));
    resetPagination();
}

void SubmissionsPage::nextPage()
{
    if (m_page < totalPages()) {
        ++m_page;
        rebuild();
    }
}

void SubmissionsPage::previousPage()
{
    if (m_page > 1) {
        --m_page;
        rebuild();
    }
}

void SubmissionsPage::resetPagination()
{
    m_page = 1;
    rebuild();
}

QCoro::Task<bool> SubmissionsPage::loadSubmissions()
{
    m_loading = true;
    rebuild();
    QPointer<SubmissionsPage> self(this);
    BackendClient *client = appBackendClient();
    QString error = QStringLiteral("not signed in");
    std::optional<QList<QVariantMap>> loaded;
    if (client) {
        QCoro::Task<QueryResult> sent = client->execute(
            Query::from(m_rules.table).select().eq(m_rules.itemColumn, m_rules.itemId));
        const QueryResult result = co_await std::move(sent);
        if (result) {
            QList<QVariantMap> rows;
            for (const QJsonValue &row : result.value().data.toArray()) {
                rows.append(row.toObject().toVariantMap());
            }
            loaded = std::move(rows);
        } else {
            error = result.error().toString();
        }
    }
    if (!self) {
        co_return false;
    }
    m_loading = false;
    if (loaded) {
        m_rows = std::move(*loaded);
        // A reload with fewer rows keeps the view on a page that exists.
        m_page = std::clamp(m_page, 1, std::max(1, totalPages()));
    }
    rebuild();
    if (!loaded && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBarDirect(this,
                                           QStringLiteral("Failed to load submissions: ") + error);
    }
    co_return loaded.has_value();
}

void SubmissionsPage::rebuild()
{
    m_progress->setVisible(m_loading);
    m_body->setVisible(!m_loading);
    m_pagination->setPages(m_page, totalPages());
    const QList<QVariantMap> shown = paginatedSubmissions();
    // A tile keeps its own copy of its row (and the score marked on it) while it stays on the
    // page; a tile made afresh shows its loaded row.
    m_tiles.show(m_list, shown, m_rules.makeTile);
    m_none->setVisible(shown.isEmpty());
}
