#include "lists/taken_list.h"

#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "lists/card_parts.h"
#include "lists/expandable_cards.h"
#include "lists/list_toolkit.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"

#include "backend/backend_client.h"
#include "backend/query.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::seconds lookupTimeout{20};

} // namespace

template<class Record>
TakenList<Record>::TakenList(Kind kind, LocalClock now, ScreenTimerFactory timers, QWidget *parent)
    : QWidget(parent)
    , m_kind(std::move(kind))
    , m_now(std::move(now))
{
    m_scaffold = ListScaffold::fillPage(
        this, {.title = m_kind.title, .searchHint = m_kind.searchHint, .timers = timers},
        [this] { rebuild(); });
    QStringList orders;
    for (const auto &sort : std::as_const(m_kind.sorts)) {
        orders.append(sort.label);
    }
    m_scaffold->topBar()->addSortMenu(orders, [this](int index) { setSort(index); });
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    connect(m_scaffold, &ListScaffold::selectionUpdated, this, [this] { rebuild(); });
    m_cards = new ExpandableCardList(std::move(timers));
    if (m_kind.topBarUsableWhileBusy) {
        m_overlay =
            new ListBusyOverlay(this, m_cards, [this] { return m_scaffold->topBar()->height(); });
    } else {
        m_overlay = new ListBusyOverlay(this, m_scaffold);
    }
    rebuild();
}

template<class Record> TakenList<Record>::~TakenList() = default;

template<class Record> void TakenList<Record>::setSort(int index)
{
    m_sort = index;
    rebuild();
}

template<class Record> std::optional<bool> TakenList<Record>::checked(const QString &id) const
{
    const auto found = m_checked.constFind(id);
    if (found == m_checked.cend()) {
        return std::nullopt;
    }
    return *found;
}

template<class Record> void TakenList<Record>::rebuild()
{
    QList<std::pair<QString, Record>> all = m_kind.load();
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(m_kind.emptyTitle, m_kind.emptyLine, m_kind.emptyButton,
                                      [this] {
                                          if (Navigator *navigator = Navigator::of(this)) {
                                              m_kind.start(*navigator, this);
                                          }
                                      });
        });
        return;
    }
    const DateTime now = m_now();
    const QString &search = m_scaffold->searchText();
    all.removeIf([this, &search](const std::pair<QString, Record> &entry) {
        return !m_kind.matches(entry.second, search);
    });
    if (m_kind.sorts.size() > m_sort) {
        const auto &before = m_kind.sorts.at(m_sort).before;
        std::stable_sort(
            all.begin(), all.end(),
            [&before](const std::pair<QString, Record> &a, const std::pair<QString, Record> &b) {
                return before(a.second, b.second);
            });
    }
    m_listed.clear();
    QStringList keys;
    QStringList selectable;
    for (const auto &[key, record] : std::as_const(all)) {
        m_listed.append(record);
        keys.append(key);
        if (const std::optional<QString> id = m_kind.id(record)) {
            selectable.append(*id);
        }
    }
    if (m_listed.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(m_kind.noResultsPrefix, search));
        return;
    }
    const QList<Record> listed = m_listed;
    m_cards->setCards(keys, [this, listed, now](ExpandableCard *card, int index) {
        fillCard(card, listed.at(index), now);
    });
    m_scaffold->showWidget(m_cards, selectable);
}

template<class Record>
void TakenList<Record>::fillCard(ExpandableCard *card, const Record &record, const DateTime &now)
{
    const QColor color = m_kind.color(record, now);
    const std::optional<QString> id = m_kind.id(record);
    const auto menu = [this, record, now] {
        QList<std::pair<QString, std::function<void()>>> entries;
        for (const typename Kind::MenuEntry &entry : std::as_const(m_kind.menu)) {
            if (!entry.shown || entry.shown(*this, record, now)) {
                entries.append({entry.label(*this, record, now), [this, record, act = entry.act] {
                                    act(*this, record);
                                }});
            }
        }
        return cardMenuButton(m_kind.menuTooltip, m_kind.menuName, entries, this);
    };
    CardHeader header;
    header.key = id.value_or(QString());
    header.selectable = id.has_value();
    header.badge = circleBadge(m_kind.badge(record, now), color);
    header.title = m_kind.name(record);
    header.titleTooltip = m_kind.titleTooltip;
    header.subtitle = m_kind.subtitle(record, color, now);
    header.menu = menu;
    card->setHeader(cardHeader(m_scaffold, std::move(header)));
    if (id) {
        selectOnLongPress(card, m_scaffold, *id);
    } else {
        // A record without an id is never selected.
        card->setOnLongPress({});
    }
    card->setBody([this, record, now] { return buildBody(record, now); });
}

template<class Record>
QWidget *TakenList<Record>::buildBody(const Record &record, const DateTime &now)
{
    const QColor color = m_kind.color(record, now);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    for (const typename Kind::Section &section : m_kind.sections(*this, record, now)) {
        column->addWidget(labelValueSection(section.title, section.rows, section.color));
    }
    auto *buttons = new QHBoxLayout;
    for (const typename Kind::Button &spec : std::as_const(m_kind.buttons)) {
        if (spec.shown && !spec.shown(*this, record, now)) {
            continue;
        }
        auto *button = new QPushButton(spec.label(*this, record, now), body);
        button->setObjectName(spec.name);
        if (spec.icon) {
            if (const std::optional<IconKind> icon = spec.icon(*this, record)) {
                button->setIcon(makeIcon(*icon, spec.filled ? readableOn(color) : color, 18));
            }
        }
        if (spec.enabled) {
            button->setEnabled(spec.enabled(*this, record, now));
        }
        if (spec.pointingCursor) {
            button->setCursor(Qt::PointingHandCursor);
        }
        if (spec.filled) {
            setFilledButtonLook(button, color);
        } else {
            setOutlinedButtonLook(button, color);
        }
        const QString id = m_kind.id(record).value_or(QString());
        connect(button, &QPushButton::clicked, this,
                [this, record, id, act = spec.act, selects = spec.selectsWhileSelecting] {
                    if (selects && m_scaffold->selection().isSelecting()) {
                        m_scaffold->toggleSelected(id);
                    } else {
                        act(*this, record);
                    }
                });
        buttons->addWidget(button);
    }
    if (m_kind.packButtons) {
        buttons->addStretch(1);
    }
    column->addLayout(buttons);
    return body;
}

template<class Record> void TakenList<Record>::openPage(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(page);
    } else {
        delete page;
    }
}

template<class Record> void TakenList<Record>::setChecking(bool checking, const QString &id)
{
    m_checking = checking;
    m_checkingId = checking ? id : QString();
    m_overlay->setActive(checking);
    rebuild();
}

template<class Record> QCoro::Task<> TakenList<Record>::checkMarking(Record record)
{
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    if (!user) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("No user logged in"));
        co_return;
    }
    if (m_kind.marking.oneAtATime && m_checking) {
        co_return;
    }
    auto looked = lookUp(m_kind.id(record).value_or(QString()), user->id);
    co_await std::move(looked);
}

template<class Record> QCoro::Task<> TakenList<Record>::lookUp(QString id, QString userId)
{
    QPointer<TakenList> self(this);
    // Kept for the steps that run on after the page has closed.
    const TakenMarking<Record> marking = m_kind.marking;
    const auto log = m_kind.log;
    const QString wentWrong = QStringLiteral("Something went wrong");
    setChecking(true, id);
    try {
        if (marking.held && !marking.held(id)) {
            SnackBarHelper::showSnackBar(this, marking.notHeld);
        } else {
            BackendClient *client = appBackendClient();
            const auto ownRow = [&](const QString &column) {
                // The server's view of the own row: the marking only once it is released.
                return Query::from(marking.table)
                    .select(column)
                    .eq(marking.idColumn, id)
                    .eq(QStringLiteral("submitted_by"), userId)
                    .maybeSingle()
                    .timeout(lookupTimeout);
            };
            // Why the server could not say whether there is a marking; empty when it answered.
            QString unreachable;
            // Whether the teacher has released the marking.
            bool released = false;
            {
                auto asked = client->execute(ownRow(marking.flagColumn));
                const QueryResult result = co_await std::move(asked);
                if (!self) {
                    co_return;
                }
                if (!result.ok()) {
                    qCWarning(log) << "The marking flag could not be read";
                    unreachable = mapSupabaseError(result.error(), wentWrong);
                } else {
                    const QJsonValue row = result.valueOrThrow().data;
                    released = row.isObject() && row.toObject().value(marking.flagColumn).toBool();
                }
            }
            // The marking itself.
            std::optional<QVariant> marked;
            {
                auto asked = client->execute(ownRow(marking.column));
                const QueryResult result = co_await std::move(asked);
                if (!self) {
                    co_return;
                }
                if (!result.ok() && unreachable.isEmpty()) {
                    unreachable = mapSupabaseError(result.error(), wentWrong);
                }
                const QJsonValue column =
                    result.ok() && result.valueOrThrow().data.isObject()
                        ? result.valueOrThrow().data.toObject().value(marking.column)
                        : QJsonValue();
                try {
                    if (column.isObject()) {
                        marked = marking.read(column.toObject().toVariantMap());
                    }
                } catch (const std::exception &error) {
                    qCWarning(log) << qUtf8Printable(marking.unreadableLog) << error.what();
                }
                if (!marked && unreachable.isEmpty() && Navigator::isOpen(this)) {
                    SnackBarHelper::showSnackBar(this, wentWrong);
                }
            }
            if (!Navigator::isOpen(this)) {
                setChecking(false);
                co_return;
            }
            if (unreachable.isEmpty()) {
                // The card tells from now on what the check found.
                m_checked.insert(id, marked && released);
            }
            if (!unreachable.isEmpty()) {
                // Not knowing is not the same as not marked.
                SnackBarHelper::showSnackBar(this, marking.unreachable + unreachable);
            } else if (!marked || !released) {
                SnackBarHelper::showSnackBar(this, marking.notMarked);
            } else {
                marking.open(*this, *marked);
            }
        }
    } catch (const std::exception &error) {
        qCWarning(log) << qUtf8Printable(marking.failedLog) << error.what();
        if (self && Navigator::isOpen(this)) {
            SnackBarHelper::showSnackBar(this, QStringLiteral("An error occurred"));
        }
    }
    if (self) {
        setChecking(false);
    }
}

template<class Record> QCoro::Task<> TakenList<Record>::deleteItem(Record record)
{
    QPointer<TakenList> self(this);
    auto asked = askYesNo(this, m_kind.deleteTitle ? m_kind.deleteTitle(record) : QString(),
                          m_kind.deleteText);
    const bool yes = co_await std::move(asked);
    const std::optional<QString> id = m_kind.id(record);
    if (!self || !yes || !id) {
        co_return;
    }
    // Gone from the list at once; listed again should the store refuse the removal.
    auto removing = m_kind.remove({*id});
    rebuild();
    const StoreResult removed = co_await std::move(removing);
    if (self && !removed) {
        rebuild();
    }
}

template<class Record> QCoro::Task<> TakenList<Record>::confirmAndBulkDelete()
{
    QPointer<TakenList> self(this);
    // Kept for the steps that run on after the page has closed.
    const auto remove = m_kind.remove;
    auto asked = confirmSelection(this, m_scaffold, m_kind.bulkTitle, m_kind.bulkText);
    const std::optional<QStringList> ids = co_await std::move(asked);
    if (!self || !ids) {
        co_return;
    }
    // Every selected record, whether or not the search shows it now.
    auto removing = remove(*ids);
    finishBulkAction(this, m_scaffold, m_kind.bulkDone.arg(ids->size()));
    const StoreResult removed = co_await std::move(removing);
    // Listed again should the store refuse the removal.
    if (self && !removed) {
        rebuild();
    }
}

template class TakenList<TakenExam>;
template class TakenList<AnsweredAssignment>;
