#include "lists/pending_submissions_page.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/empty_state_page.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "lists/card_parts.h"
#include "lists/list_toolkit.h"
#include "local_store/store.h"
#include "routes.h"
#include "supabase_service/exam_operations.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPendingSubmissions, "tundro.lists.pending_submissions")

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"PENDING SUBMISSIONS"_s;

// What the retrying set and the cards know an attempt by.
QString idOf(const PendingSubmissionsPage::Entry &entry)
{
    return PendingRetry::attemptId(entry.record, entry.key);
}

} // namespace

PendingSubmissionsPage::PendingSubmissionsPage(QWidget *parent)
    : PendingSubmissionsPage(submitTakenExam, localNow, parent)
{}

PendingSubmissionsPage::PendingSubmissionsPage(SubmitAttempt submit, LocalClock now,
                                               QWidget *parent)
    : QWidget(parent)
    , m_submit(std::move(submit))
    , m_now(std::move(now))
{
    QVBoxLayout *layout = makePageColumn(this);
    ListScaffold::Setup frame;
    frame.title = kTitle;
    frame.searchHint = u"Search by exam name, student, or error..."_s;
    m_scaffold = new ListScaffold(
        std::move(frame), [this] { rebuild(); }, this);
    layout->addWidget(m_scaffold);

    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 8, 16, 8);
    m_loadFailed = plainLabel(u"Failed to load submissions"_s, 16, QFont::Normal, true);
    m_loadFailed->setAlignment(Qt::AlignCenter);
    column->addWidget(m_loadFailed, 1);
    m_listArea = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(m_listArea);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_retryAll = new QPushButton(u"Retry All"_s, m_listArea);
    m_retryAll->setIcon(makeIcon(IconKind::Restore, QColor(Qt::black)));
    m_retryAll->setObjectName(u"Retry All"_s);
    m_retryAll->setCursor(Qt::PointingHandCursor);
    connect(m_retryAll, &QPushButton::clicked, this, [this] { retryAllSubmissions(); });
    actions->addWidget(m_retryAll);
    listColumn->addLayout(actions);
    auto *scroll = new QScrollArea(m_listArea);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *cards = new QWidget;
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setSpacing(12);
    m_cardColumn->addStretch(1);
    setSeeThroughWidget(scroll, cards);
    listColumn->addWidget(scroll, 1);
    column->addWidget(m_listArea, 1);

    rebuild();
}

PendingSubmissionsPage::~PendingSubmissionsPage() = default;

QString PendingSubmissionsPage::dayTakenText(const DateTime &dayTaken)
{
    return DateFormat::format(dayTaken.toLocal(), u"EEEE, MMMM d, y h:mm a");
}

bool PendingSubmissionsPage::submissionMatchesSearch(const TakenExam &record, const QString &query)
{
    return matchesSearch(query, {record.examName, record.studentName, record.lastError,
                                 dayTakenText(record.daytaken)});
}

void PendingSubmissionsPage::rebuild()
{
    AttemptKeeper &keeper = AttemptKeeper::instance();
    if (!keeper.isPendingReadable()) {
        m_listed.clear();
        m_loadFailed->show();
        m_listArea->hide();
        m_scaffold->showWidget(m_body, {});
        return;
    }
    m_loadFailed->hide();
    m_listArea->show();
    QList<Entry> all = keeper.pending();
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(kTitle, u"No Pending Submissions"_s, u"Take Exam"_s, [this] {
                if (Navigator *navigator = Navigator::of(this)) {
                    navigator->replaceRouteNamed(this, Routes::downloadedTests);
                }
            });
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    all.removeIf(
        [&search](const Entry &entry) { return !submissionMatchesSearch(entry.record, search); });
    m_listed = all;
    if (m_listed.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(u"No submissions found for "_s, search));
        return;
    }
    while (m_cardColumn->count() > 1) {
        QLayoutItem *item = m_cardColumn->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < m_listed.size(); ++i) {
        m_cardColumn->insertWidget(int(i), buildCard(m_listed.at(i), m_cardColumn->parentWidget()));
    }
    m_retryAll->setText(m_retryingAll ? u"Retrying..."_s : u"Retry All"_s);
    m_retryAll->setEnabled(!m_retryingAll);
    QStringList keys;
    for (const Entry &entry : std::as_const(m_listed)) {
        keys.append(idOf(entry));
    }
    m_scaffold->showWidget(m_body, keys);
}

QWidget *PendingSubmissionsPage::buildCard(const Entry &entry, QWidget *parent)
{
    const QString id = idOf(entry);
    auto *card = new QFrame(parent);
    card->setObjectName(u"pendingCard"_s);
    card->setProperty("examId", id);
    setSurface(card, Surface::OutlinedCard);
    auto *row = new QHBoxLayout(card);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plainLabel(entry.record.examName, 16, QFont::Bold, true));
    texts->addWidget(
        plainLabel(u"Student: "_s + entry.record.studentName, 13, QFont::Normal, true));
    texts->addWidget(
        plainLabel(u"Date: "_s + dayTakenText(entry.record.daytaken), 13, QFont::Normal, true));
    auto *error =
        plainLabel(u"Error: "_s + (entry.record.lastError.isEmpty() ? u"Unknown error"_s
                                                                    : entry.record.lastError),
                   13, QFont::Normal, true);
    error->setObjectName(u"error"_s);
    setTone(error, Tone::Danger);
    texts->addWidget(error);
    row->addLayout(texts, 1);

    const bool retrying = m_retrying.contains(id);
    if (retrying) {
        auto *spinner = new QProgressBar(card);
        spinner->setObjectName(u"retrying"_s);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(24, 8);
        spinner->setToolTip(u"Retrying..."_s);
        row->addWidget(spinner);
    }
    auto *retry = new QToolButton(card);
    retry->setObjectName(u"retry"_s);
    retry->setIcon(makeIcon(IconKind::Restore, QColor(Qt::black)));
    retry->setToolTip(retrying ? u"Retrying..."_s : u"Retry"_s);
    // One send of an attempt at a time; none of its own while "Retry All" runs.
    retry->setEnabled(!retrying && !m_retryingAll);
    const QPointer<Store> store = entry.store;
    const QString key = entry.key;
    connect(retry, &QToolButton::clicked, this,
            [this, store, key] { retrySubmission(store, key); });
    row->addWidget(retry);
    auto *remove = new QToolButton(card);
    remove->setObjectName(u"delete"_s);
    remove->setIcon(makeIcon(IconKind::Delete, Colors::danger));
    remove->setToolTip(u"Delete"_s);
    remove->setEnabled(!retrying);
    connect(remove, &QToolButton::clicked, this,
            [this, store, key] { deleteSubmission(store, key); });
    row->addWidget(remove);
    return card;
}

QWidget *PendingSubmissionsPage::card(const QString &examId) const
{
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        QWidget *widget = m_cardColumn->itemAt(i)->widget();
        if (widget && widget->property("examId").toString() == examId) {
            return widget;
        }
    }
    return nullptr;
}

QCoro::Task<> PendingSubmissionsPage::retrySubmission(QPointer<Store> store, QString key)
{
    if (!store) {
        co_return;
    }
    const auto listed = std::find_if(m_listed.cbegin(), m_listed.cend(), [&](const Entry &entry) {
        return entry.store == store && entry.key == key;
    });
    if (listed == m_listed.cend()) {
        rebuild();
        co_return;
    }
    const QString id = idOf(*listed);
    if (m_retrying.contains(id)) {
        co_return;
    }
    QPointer<PendingSubmissionsPage> self(this);
    m_retrying.insert(id);
    rebuild();
    PendingRetry::Hooks hooks;
    // A closed page sends nothing more.
    hooks.goOn = [self] {
        return self && Navigator::isOpen(self);
    };
    auto sent = AttemptKeeper::instance().retry(store, key, m_submit, m_now, std::move(hooks));
    const std::optional<PendingRetry::Result> result = co_await std::move(sent);
    if (!self) {
        co_return;
    }
    m_retrying.remove(id);
    if (result && result->outcome != PendingRetry::Outcome::Sent && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(this, u"Retry failed: "_s + result->message);
    }
    rebuild();
}

QCoro::Task<> PendingSubmissionsPage::retryAllSubmissions()
{
    if (m_retryingAll) {
        co_return;
    }
    QPointer<PendingSubmissionsPage> self(this);
    m_retryingAll = true;
    rebuild();
    PendingRetry::Hooks hooks;
    // A closed page sends nothing more.
    hooks.goOn = [self] {
        return self && Navigator::isOpen(self);
    };
    hooks.begin = [self](const QString &id) {
        if (!self || self->m_retrying.contains(id)) {
            return false;
        }
        self->m_retrying.insert(id);
        self->rebuild();
        return true;
    };
    hooks.end = [self](const QString &id, const PendingRetry::Result &) {
        if (self) {
            self->m_retrying.remove(id);
            self->rebuild();
        }
    };
    auto all = AttemptKeeper::instance().retryAll(m_submit, m_now, std::move(hooks));
    co_await std::move(all);
    if (!self) {
        co_return;
    }
    m_retryingAll = false;
    rebuild();
}

QCoro::Task<> PendingSubmissionsPage::deleteSubmission(QPointer<Store> store, QString key)
{
    QPointer<PendingSubmissionsPage> self(this);
    auto asked = askChoice(this, u"Discard this submission?"_s,
                           u"It has not reached your teacher. This cannot be undone."_s,
                           {u"Cancel"_s, u"Discard"_s}, false);
    const std::optional<int> answer = co_await std::move(asked);
    if (!self || answer != 1 || !store) {
        co_return;
    }
    auto deleted = AttemptKeeper::instance().discard(store, key);
    rebuild();
    const StoreResult result = co_await std::move(deleted);
    if (!result) {
        qCWarning(lcPendingSubmissions) << "Discarding" << key << "failed:" << result.error;
    }
    if (self) {
        rebuild();
    }
}
