#include "lists/recycle_bin_page.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_search_bar.h"
#include "controls/elided_label.h"
#include "controls/empty_state_page.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "db_services/db_services.h"
#include "db_services/unawaited_write.h"
#include "lists/list_toolkit.h"
#include "lists/name_clash.h"
#include "lists/store_follower.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcRecycleBin, "tundro.lists.recycle_bin")

namespace {

QString deletionText(const DateTime &deletedAt)
{
    return DateFormat::format(deletedAt, RecycleBinPage::datePattern);
}

template<class Entry> QList<RecycleBinSection::Entry> sectionEntries()
{
    using Traits = RecycleBinTraits<Entry>;
    QList<RecycleBinSection::Entry> out;
    for (const auto &[key, entry] : RecycleBinService<Entry>().entries()) {
        out.append({key, Traits::item(entry).name, Traits::deletedAt(entry)});
    }
    return out;
}

template<class Entry> Store *binStore()
{
    return RecycleBinService<Entry>().store();
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(18, QFont::Bold));
    return label;
}

} // namespace

RecycleBinSection::RecycleBinSection(Source source, QWidget *parent)
    : QWidget(parent)
    , m_source(std::move(source))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    m_line = new QLabel(this);
    m_line->setTextFormat(Qt::PlainText);
    m_line->setFont(appFont(14));
    m_column->addWidget(m_line);
    m_follower = new StoreFollower([this] { rebuild(); }, this);
    rebuild();
}

bool RecycleBinSection::entryMatchesSearch(const Entry &entry, const QString &query)
{
    return matchesSearch(query, {entry.name, deletionText(entry.deletedAt)});
}

void RecycleBinSection::setSearchText(const QString &text)
{
    m_search = text;
    rebuild();
}

void RecycleBinSection::rebuild()
{
    m_follower->follow(m_source.store());
    // Later: a card's own button may have asked for this rebuild.
    for (QWidget *card : std::as_const(m_cards)) {
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    if (m_noResults) {
        m_noResults->hide();
        m_noResults->deleteLater();
        m_noResults = nullptr;
    }
    m_line->hide();

    const QList<Entry> all = m_source.entries();
    if (all.isEmpty()) {
        m_line->setText(QStringLiteral("No %1 in recycle bin.").arg(m_source.noun));
        m_line->show();
        return;
    }
    QList<Entry> shown;
    for (const Entry &entry : all) {
        if (entryMatchesSearch(entry, m_search)) {
            shown.append(entry);
        }
    }
    if (shown.isEmpty()) {
        auto *view = new NoResultsView(
            noResultsLine(QStringLiteral("No %1 found for ").arg(m_source.noun), m_search), {},
            this);
        m_noResults = view;
        m_column->addWidget(view);
        return;
    }
    for (const Entry &entry : std::as_const(shown)) {
        QWidget *card = makeCard(entry);
        m_cards.append(card);
        m_column->addWidget(card);
    }
}

QWidget *RecycleBinSection::makeCard(const Entry &entry)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("binCard"));
    card->setProperty("entryKey", entry.key);
    setSurface(card, Surface::Card);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 10, 8, 10);
    auto *texts = new QVBoxLayout;
    // A long name is cut, so that the card's buttons stay in the window.
    auto *name = new ElidedLabel(entry.name, card);
    name->setObjectName(QStringLiteral("binCardName"));
    name->setFont(appFont(16, QFont::Bold));
    texts->addWidget(name);
    auto *deleted = new QLabel(QStringLiteral("Deleted: ") + deletionText(entry.deletedAt), card);
    deleted->setTextFormat(Qt::PlainText);
    deleted->setFont(appFont(14));
    texts->addWidget(deleted);
    row->addLayout(texts, 1);

    const QString key = entry.key;
    for (const auto &[icon, tooltip, action] :
         {std::tuple{IconKind::Restore, QStringLiteral("Restore"), m_source.restore},
          std::tuple{IconKind::DeleteForever, QStringLiteral("Delete permanently"),
                     m_source.deletePermanently}}) {
        QToolButton *button = makeListIconButton(icon, tooltip, card);
        button->setIcon(makeIcon(icon, Colors::secondary, 24));
        connect(button, &QToolButton::clicked, this, [action = action, key] { action(key); });
        row->addWidget(button);
    }
    return card;
}

QStringList RecycleBinSection::cardNames() const
{
    QStringList names;
    for (QWidget *card : m_cards) {
        names << card->findChild<ElidedLabel *>(QStringLiteral("binCardName"))->fullText();
    }
    return names;
}

QString RecycleBinSection::lineText() const
{
    if (m_noResults) {
        return static_cast<NoResultsView *>(m_noResults)->line();
    }
    return m_line->isHidden() ? QString() : m_line->text();
}

QWidget *RecycleBinSection::cardButton(const QString &key, const QString &tooltip) const
{
    for (QWidget *card : m_cards) {
        if (card->property("entryKey").toString() == key) {
            return card->findChild<QToolButton *>(tooltip);
        }
    }
    return nullptr;
}

RecycleBinPage::RecycleBinPage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = makePageColumn(this);
    m_topBar = new ListTopBar(QStringLiteral("RECYCLE BIN"), false, this);
    m_topBar->addIconAction(ListTopBar::Mode::Browsing, IconKind::Sweep,
                            QStringLiteral("Empty items older than 30 days"), [this] { sweep(); });
    layout->addWidget(m_topBar);

    auto *searchRow = new QVBoxLayout;
    searchRow->setContentsMargins(16, 16, 16, 8);
    m_searchBar = new CustomSearchBar(
        QStringLiteral("Search by name or deletion date..."),
        [this](const QString &text) { setSearchText(text); }, this);
    searchRow->addWidget(m_searchBar);
    layout->addLayout(searchRow);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("binContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);

    column->addWidget(heading(QStringLiteral("Deleted Exams"), content));
    m_exams = new RecycleBinSection({QStringLiteral("exams"), &binStore<RecycledExam>,
                                     &sectionEntries<RecycledExam>,
                                     [this](const QString &key) { restoreExam(key); },
                                     [this](const QString &key) {
                                         deleteExam(key);
                                     }},
                                    content);
    column->addWidget(m_exams);
    column->addSpacing(12);
    column->addWidget(heading(QStringLiteral("Deleted Assignments"), content));
    m_assignments =
        new RecycleBinSection({QStringLiteral("assignments"), &binStore<RecycledAssignment>,
                               &sectionEntries<RecycledAssignment>,
                               [this](const QString &key) { restoreAssignment(key); },
                               [this](const QString &key) {
                                   deleteAssignment(key);
                               }},
                              content);
    column->addWidget(m_assignments);
    column->addStretch(1);
    setSeeThroughWidget(scroll, content);
    layout->addWidget(scroll, 1);
}

void RecycleBinPage::setSearchText(const QString &text)
{
    m_search = text;
    m_exams->setSearchText(text);
    m_assignments->setSearchText(text);
}

QCoro::Task<> RecycleBinPage::restoreExam(QString key)
{
    return restore<RecycledExam>(std::move(key), QStringLiteral("Exam restored"));
}

QCoro::Task<> RecycleBinPage::restoreAssignment(QString key)
{
    return restore<RecycledAssignment>(std::move(key), QStringLiteral("Assignment restored"));
}

template<class Entry> QCoro::Task<> RecycleBinPage::restore(QString key, QString restoredMessage)
{
    using Traits = RecycleBinTraits<Entry>;
    using Item = typename Traits::Item;
    const QString failed = QStringLiteral("Restore failed");
    std::optional<Entry> entry = RecycleBinService<Entry>().get(key);
    if (!entry) {
        SnackBarHelper::showSnackBarDirect(this, failed);
        co_return;
    }
    const QString previousKey = Traits::previousKey(*entry);
    bool keepBoth = false;
    if (KeyedStoreService<Item>(lookupUserStore<Item>(Traits::madeStore)).confirm(previousKey)) {
        // Restoring would overwrite the record made since under the same name.
        QPointer<RecycleBinPage> self(this);
        auto asked = askNameClash(this, std::is_same_v<Item, Exam>, previousKey);
        const NameClashChoice choice = co_await std::move(asked);
        if (!self || !Navigator::isOpen(this) || choice == NameClashChoice::Cancel) {
            co_return;
        }
        keepBoth = choice == NameClashChoice::KeepBoth;
        // The bin may have changed while the dialog was open.
        entry = RecycleBinService<Entry>().get(key);
        if (!entry) {
            SnackBarHelper::showSnackBarDirect(this, failed);
            co_return;
        }
    }
    if (!keepBoth) {
        const bool restored = RecycleBinService<Entry>().restore(key);
        SnackBarHelper::showSnackBarDirect(this, restored ? restoredMessage : failed);
        co_return;
    }

    KeyedStoreService<Item> made(lookupUserStore<Item>(Traits::madeStore));
    const QString freeName = firstFreeName(made, Traits::previousKey(*entry));
    Item item = Traits::item(*entry);
    item.name = freeName;
    QPointer<RecycleBinPage> self(this);
    // The entry leaves the bin only once its record is safely in the made store.
    auto written = made.add(freeName, item);
    const StoreResult result = co_await std::move(written);
    if (!result.ok()) {
        qCWarning(lcRecycleBin) << "Restoring" << key << "as" << freeName
                                << "failed:" << result.error;
        if (self) {
            SnackBarHelper::showSnackBarDirect(this, failed);
        }
        co_return;
    }
    // Unless a later deletion under the same name has replaced the entry meanwhile.
    RecycleBinService<Entry> bin;
    if (bin.get(key) == entry) {
        writeUnawaited(bin.store()->deleteKey(StoreKey(key)),
                       QStringLiteral("the restored entry ") + key,
                       "the restored copy is on disk already; a bin entry left over shows again");
    }
    if (self) {
        SnackBarHelper::showSnackBarDirect(this, restoredMessage);
    }
}

void RecycleBinPage::deleteExam(const QString &key)
{
    if (Store *bin = RecycleExamService().store()) {
        writeUnawaited(bin->deleteKey(StoreKey(key)), QStringLiteral("a bin entry ") + key,
                       "the bin redraws from the store, which drops the entry at once");
    }
}

void RecycleBinPage::deleteAssignment(const QString &key)
{
    if (Store *bin = RecycleAssignmentService().store()) {
        writeUnawaited(bin->deleteKey(StoreKey(key)), QStringLiteral("a bin entry ") + key,
                       "the bin redraws from the store, which drops the entry at once");
    }
}

void RecycleBinPage::sweep()
{
    RecycleBinManager::cleanupOld();
    SnackBarHelper::showSnackBarDirect(this, QStringLiteral("Cleanup complete."),
                                       std::chrono::seconds(4));
}
