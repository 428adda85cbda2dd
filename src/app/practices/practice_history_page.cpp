/*
 * Shows the stored attempts of one practice as tiles and deletes all or some of them. load() reads
 * the list into m_attempts and leaves the drawing to rebuild(), which the scaffold can also call
 * by itself. Both deletions ask first, raise m_writing, write through DbPracticeAttemptsService
 * and end in afterWrite(), which loads again, so the page shows what the store holds and not a
 * locally edited copy. A tile is known by its index in the filtered list, and filteredPositions()
 * turns that index back into a stored position.
 */
#include "practices/practice_history_page.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_search_bar.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "lists/list_toolkit.h"
#include "routes.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString scoreText(const PracticeAttemptEntry &attempt)
{
    return QString::number(attempt.correct) + u'/' + QString::number(attempt.total);
}

} // namespace

PracticeHistoryPage::PracticeHistoryPage(Assignment practice, QWidget *parent)
    : PracticeHistoryPage(std::move(practice), qtScreenTimers(), parent)
{}

PracticeHistoryPage::PracticeHistoryPage(Assignment practice, ScreenTimerFactory timers,
                                         QWidget *parent)
    : QWidget(parent)
    , m_practice(std::move(practice))
    , m_practiceId(m_practice.id.value_or(QString()))
{
    // The scaffold is given rebuild() and not load(), so a redraw filters the attempts already in
    // memory without reading the store.
    m_scaffold = ListScaffold::fillPage(
        this,
        {.title = QStringLiteral("PRACTICE HISTORY"),
         .searchHint = QStringLiteral("Search by score, date, or practice name..."),
         .tileHeight = 92,
         .timers = std::move(timers)},
        [this] { rebuild(); });
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    // Each top bar mode gets its own button, and rebuild() enables or disables them together.
    for (const ListTopBar::Mode mode : {ListTopBar::Mode::Browsing, ListTopBar::Mode::Selecting}) {
        m_clearButtons.append(m_scaffold->topBar()->addIconAction(mode, IconKind::DeleteForever,
                                                                  QStringLiteral("Clear History"),
                                                                  [this] { clearHistory(); }));
    }
    // Created without a parent; rebuild() hands it to the scaffold the first time there is nothing
    // to list, and until then this page must delete it.
    m_noAttempts = new QLabel(QStringLiteral("No attempts yet"));
    m_noAttempts->setTextFormat(Qt::PlainText);
    m_noAttempts->setAlignment(Qt::AlignCenter);
    m_noAttempts->setFont(appFont(16));
    // Must stay last: load() runs rebuild(), which uses the scaffold, the clear buttons and the
    // label.
    load();
}

PracticeHistoryPage::~PracticeHistoryPage()
{
    // Not handed to the scaffold while attempts were listed.
    if (m_noAttempts && !m_noAttempts->parent()) {
        delete m_noAttempts;
    }
}

QColor PracticeHistoryPage::scoreColor(qint64 correct, qint64 total)
{
    // Doubling the count keeps this in integers and avoids dividing by a zero total: 5 of 10 gives
    // 10 < 10, not danger; 4 of 9 gives 8 < 9, danger.
    return 2 * correct < total ? Colors::danger : Colors::success;
}

bool PracticeHistoryPage::attemptMatchesSearch(const QString &practiceName,
                                               const PracticeAttemptEntry &attempt,
                                               const QString &text)
{
    if (text.isEmpty()) {
        return true;
    }
    const QString query = text.toLower();
    // The score holds no letters, so it needs no lower-casing; being a substring match, "7/1"
    // finds 7/10 and also 17/18. The date is matched with its weekday in full and without the
    // time.
    return practiceName.toLower().contains(query) || scoreText(attempt).contains(query) ||
           DateFormat::format(attempt.timestamp, u"EEEE, MMM d y").toLower().contains(query);
}

QList<PracticeAttemptEntry>
PracticeHistoryPage::survivors(const QList<PracticeAttemptEntry> &stored,
                               const QList<qsizetype> &shown, const QStringList &selectedPositions)
{
    // Marking first and copying afterwards keeps the positions from shifting and makes a repeated
    // key harmless. With five stored, shown {1, 3, 4} and keys "0" and "2", positions 1 and 4 are
    // marked and 0, 2 and 3 are kept in their order.
    QList<bool> deleted(stored.size(), false);
    for (const QString &key : selectedPositions) {
        bool ok = false;
        // toLongLong() returns 0 for text that is not a number, so without ok such a key would
        // delete the first attempt shown.
        const qsizetype position = key.toLongLong(&ok);
        if (ok && position >= 0 && position < shown.size() && shown.at(position) >= 0 &&
            shown.at(position) < stored.size()) {
            deleted[shown.at(position)] = true;
        }
    }
    QList<PracticeAttemptEntry> kept;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (!deleted.at(i)) {
            kept.append(stored.at(i));
        }
    }
    return kept;
}

QList<qsizetype> PracticeHistoryPage::filteredPositions() const
{
    QList<qsizetype> shown;
    const QString &search = m_scaffold->searchText();
    for (qsizetype i = 0; i < m_attempts.entries.size(); ++i) {
        if (attemptMatchesSearch(m_practice.name, m_attempts.entries.at(i), search)) {
            shown.append(i);
        }
    }
    return shown;
}

QToolButton *PracticeHistoryPage::clearHistoryButton() const
{
    // The constructor fills the list, so it is never empty here; the first button is the one for
    // browsing.
    return m_clearButtons.constFirst();
}

void PracticeHistoryPage::load()
{
    m_attempts = DbPracticeAttemptsService::list(m_practiceId);
    // Ticks are positions, and after a new read the same position may be another attempt, so the
    // selection ends before the tiles are drawn.
    m_scaffold->setSelecting(false);
    rebuild();
}

void PracticeHistoryPage::rebuild()
{
    // An unreadable list still holds something that "Clear History" removes.
    const bool anything = !m_attempts.ok() || !m_attempts.entries.isEmpty();
    for (QToolButton *button : std::as_const(m_clearButtons)) {
        button->setEnabled(anything && !m_writing);
    }
    // Tested before emptiness, so that a failed read is not presented as "No attempts yet".
    if (!m_attempts.ok()) {
        m_scaffold->showFailure(m_attempts.error, QStringLiteral("Try Again"), [this] { load(); });
        return;
    }
    if (m_attempts.entries.isEmpty()) {
        m_scaffold->showWidget(m_noAttempts, {});
        m_scaffold->searchBar()->hide();
        return;
    }
    const QString &search = m_scaffold->searchText();
    const QList<qsizetype> shown = filteredPositions();
    if (shown.isEmpty() && !search.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(QStringLiteral("No attempts found for "), search));
        return;
    }
    // The tile builder keeps its own copies of shown and entries, so an index still leads to the
    // attempt it was drawn for after m_attempts changes. With shown {1, 4}, tile 1 is stored
    // attempt 4. The key built from the same index is what survivors() parses.
    const QList<PracticeAttemptEntry> entries = m_attempts.entries;
    m_scaffold->showTiles(
        int(shown.size()),
        [this, shown, entries](int index) {
            const PracticeAttemptEntry &attempt = entries.at(shown.at(index));
            ListTileSpec tile;
            tile.title = m_practice.name;
            tile.subtitle = scoreText(attempt) + u'\n' +
                            DateFormat::format(attempt.timestamp, u"EEE, MMM d y • h:mm a");
            tile.color = scoreColor(attempt.correct, attempt.total);
            // The attempt is captured by value, because the reference above is only good while the
            // builder's own copy lives.
            tile.onTap = [this, attempt] {
                if (Navigator *navigator = Navigator::of(this)) {
                    navigator->pushNamed(
                        Routes::reviewPracticeObj,
                        QVariant::fromValue(ReviewPracticeObjArguments{m_practice, attempt}));
                }
            };
            return tile;
        },
        [](int index) { return QString::number(index); });
}

void PracticeHistoryPage::afterWrite(const StoreResult &result)
{
    // Lowered before load(), since rebuild() keeps the clear buttons disabled while it is set.
    m_writing = false;
    if (!result && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Failed to save: ") + result.error);
    }
    load();
}

QCoro::Task<> PracticeHistoryPage::clearHistory()
{
    if (m_writing) {
        co_return;
    }
    // The page can be destroyed while the question or the write is pending; self tells this before
    // a member is touched.
    QPointer<PracticeHistoryPage> self(this);
    auto asked = confirmBulkAction(this, QStringLiteral("Clear All History?"),
                                   QStringLiteral("This removes all saved attempts for this "
                                                  "practice."),
                                   QStringLiteral("Clear"));
    const bool clear = co_await std::move(asked);
    // m_writing is tested again because another write may have begun while the question was open.
    if (!self || !clear || m_writing) {
        co_return;
    }
    m_writing = true;
    auto clearing = DbPracticeAttemptsService::clear(m_practiceId);
    const StoreResult cleared = co_await std::move(clearing);
    if (self) {
        afterWrite(cleared);
    }
}

QCoro::Task<> PracticeHistoryPage::confirmAndBulkDelete()
{
    // An unreadable list is refused here: replacing it with one built from a failed read would
    // overwrite what is stored.
    if (m_writing || !m_attempts.ok()) {
        co_return;
    }
    QPointer<PracticeHistoryPage> self(this);
    auto asked = confirmSelection(this, m_scaffold, QStringLiteral("Delete selected attempts?"),
                                  QStringLiteral("This removes %1 attempt(s) from history."));
    const std::optional<QStringList> selected = co_await std::move(asked);
    if (!selected || m_writing) {
        co_return;
    }
    // The ticks as they stand now, against the list as it is shown now.
    const QList<PracticeAttemptEntry> kept =
        survivors(m_attempts.entries, filteredPositions(), m_scaffold->selection().keys());
    // Equal sizes mean no tick matched an attempt, so there is nothing to write; load() still ends
    // the selection.
    if (kept.size() == m_attempts.entries.size()) {
        load();
        co_return;
    }
    m_writing = true;
    auto writing = DbPracticeAttemptsService::replace(m_practiceId, kept);
    const StoreResult written = co_await std::move(writing);
    if (self) {
        afterWrite(written);
    }
}
