/*
 * Runs the marking of one submission from loading to hand-back. The constructor shows a spinner
 * and queues loadEntries, which settles m_marking, makes the question previews and then builds the
 * cards. From there markEntry swaps in single entries returned by marking pages, save stores and
 * releases the whole, and closeWithMarking decides what the page below receives. m_loading,
 * m_pageOpen and m_saving keep these steps from overlapping, while m_loadFailed and m_stored
 * govern the hand-back. The coroutines hold a QPointer to the overview and test it after a
 * co_await before touching members, since the widget may be destroyed while they wait.
 */
#include "marking/marking_overview.h"

#include "constants/colors.h"
#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/lazy_card_list.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "marking/marking_widgets.h"
#include "providers/essay_card.h"
#include "providers/read_only_view.h"
#include "providers/super_sub_typing.h"

#include "core/number_format.h"
#include "richtext/controller.h"
#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The student's identifier at the start of the bar: white, bold, letter-spaced, and smaller
// until it fits its room.
QLabel *makeStudentIdLabel(const QString &studentId, QWidget *parent)
{
    constexpr int kRoom = 260;
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("studentId"));
    label->setTextFormat(Qt::PlainText);
    label->setText(studentId);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Colors::white);
    label->setPalette(pal);
    QFont font = appFont(18, QFont::Bold);
    // Set before measuring because the spacing adds to the width: at 1.5 pixels a character, 20
    // characters use 30 of the 260 pixels.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    // Shrinks one pixel at a time and stops at 8, so a very long identifier may still be too wide
    // and is then held to kRoom by the maximum width. pixelSize() is -1 for a font sized in
    // points, so the loop depends on appFont setting a pixel size.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(studentId) > kRoom) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    label->setFont(font);
    label->setMaximumWidth(kRoom);
    return label;
}

} // namespace

// kind is kept by reference and also by pointer in m_row, so it has to outlive the overview; the
// two functions that supply kinds return objects that last as long as the program.
MarkingOverview::MarkingOverview(const MarkingKind &kind, std::optional<Marking> answers,
                                 QString submittedBy, QString studentId, QString itemId,
                                 QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_answers(std::move(answers))
    , m_row{&kind, std::move(itemId), std::move(submittedBy)}
    , m_studentId(std::move(studentId))
{
    m_views = new QStackedLayout(this);
    auto *loadingView = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loadingView);
    auto *spinner = new QProgressBar(loadingView);
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(200);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_views->addWidget(loadingView);

    m_content = new QWidget(this);
    QVBoxLayout *column = makePageColumn(m_content);
    auto *bar = new AppBar(m_kind.overviewTitle, m_content);
    bar->setTitleCentered(true);
    bar->setBackAction([this] { closeWithMarking(); });
    bar->addAfterBack(makeStudentIdLabel(m_studentId, bar));
    m_finalScore = new QLabel(bar);
    m_finalScore->setObjectName(QStringLiteral("finalScore"));
    m_finalScore->setTextFormat(Qt::PlainText);
    m_finalScore->setFont(appFont(15, QFont::Bold));
    QPalette pal = m_finalScore->palette();
    pal.setColor(QPalette::WindowText, Colors::primary);
    m_finalScore->setPalette(pal);
    bar->addAction(m_finalScore);
    m_done = new QPushButton(QStringLiteral("Done"), bar);
    m_done->setObjectName(QStringLiteral("done"));
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setFont(appFont(14, QFont::Bold));
    m_done->setMinimumSize(90, 34);
    setActionLook(m_done, ActionFill::Primary);
    m_doneSpinner = makeButtonSpinner(m_done, SpinnerLook::OnFill);
    // The returned task is dropped on purpose of the connection: a QCoro task starts at once and
    // runs on without its handle. Repeated clicks are sorted out inside confirmAndSave.
    connect(m_done, &QPushButton::clicked, this, [this] { confirmAndSave(); });
    bar->addAction(m_done);
    bar->addAction(new TopBarStatus(bar));
    column->addWidget(bar);
    m_views->addWidget(m_content);
    m_views->setCurrentIndex(0);

    // Started once the overview is on the navigator, where its messages show.
    QMetaObject::invokeMethod(
        this, [this] { loadEntries(); }, Qt::QueuedConnection);
}

MarkingOverview::~MarkingOverview() = default;

// Registers the same closing path as the bar's arrow, so both hand back the same result. It also
// covers the loading phase, when the bar is hidden behind the spinner; the marking is then not
// known to be stored, and closing hands back nothing.
void MarkingOverview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->setBackHandler(this, [this] { closeWithMarking(); });
    }
}

QString MarkingOverview::finalScoreText() const
{
    return m_finalScore->text();
}

// Finds the label by the object name given in makeStudentIdLabel, so the two names must stay
// equal. The text is the full identifier, whatever size it is drawn in.
QString MarkingOverview::studentIdText() const
{
    const auto *label = m_content->findChild<QLabel *>(QStringLiteral("studentId"));
    return label ? label->text() : QString();
}

// A score of 7.5 reads "Score: 7.50 / " followed by the marks. An entry without a score shows
// 0.00, just like one that was given zero.
QString MarkingOverview::scoreLine(const MarkingEntry &entry)
{
    return QStringLiteral("Score: ") + NumberFormat::fixed(entry.finalScore.value_or(0), 2) +
           QStringLiteral(" / ") + NumberFormat::shortest(entry.marks);
}

// Tries three sources in order: the marking in the row, the one made from the answers, and an
// empty one. m_loading stays true until the previews exist, which keeps markEntry and
// confirmAndSave out meanwhile.
QCoro::Task<> MarkingOverview::loadEntries()
{
    m_loading = true;
    QPointer<MarkingOverview> self(this);
    QCoro::Task<MarkingLoad> load = loadMarking(m_row);
    const MarkingLoad loaded = co_await std::move(load);
    if (!self) {
        co_return;
    }
    if (!loaded.ok) {
        qCWarning(lcMarking).noquote() << "loading the marking failed:" << loaded.error;
        // Together with the empty marking this makes canRelease false, so "Done" is disabled and
        // closing hands back nothing.
        m_loadFailed = true;
        m_marking = Marking{{}, 0.0};
        m_totalAvailable = 0;
        if (Navigator::isOpen(this)) {
            // Shown directly: the same text again after a retry is not held back.
            if (SnackBarHost *host = SnackBarHost::of(this)) {
                SnackBar bar;
                bar.message = QStringLiteral("Check your network connection and try again");
                bar.duration = std::chrono::milliseconds(4000);
                host->hideCurrentSnackBar();
                host->showSnackBar(bar);
            }
        }
    } else if (loaded.marking) {
        // A stored marking wins over m_answers, which would otherwise replace earlier comments and
        // scores with a blank start.
        m_marking = *loaded.marking;
        m_stored = true;
        m_totalAvailable = availableTotal(m_marking);
    } else if (m_answers) {
        // Assigned before firstSave, which stores m_marking. If that store fails the entries are
        // kept and can still be marked, but m_stored stays false.
        m_marking = *m_answers;
        m_totalAvailable = availableTotal(m_marking);
        QCoro::Task<> first = firstSave();
        co_await std::move(first);
        if (!self) {
            co_return;
        }
    } else {
        m_marking = Marking{{}, 0.0};
        m_totalAvailable = 0;
    }
    // The previews come before the cards because buildCard looks them up by index.
    initControllers();
    m_loading = false;
    showContent();
}

// Passes false to storeMarking, where save passes true: the new marking is kept in the row without
// being released to the student. A failure leaves the release to "Done" possible, as canRelease
// does not ask for m_stored.
QCoro::Task<> MarkingOverview::firstSave()
{
    QPointer<MarkingOverview> self(this);
    QCoro::Task<MarkingSave> store = storeMarking(m_row, m_marking, false);
    const MarkingSave stored = co_await std::move(store);
    if (!self) {
        co_return;
    }
    if (stored.ok) {
        m_stored = true;
        co_return;
    }
    qCWarning(lcMarking).noquote() << "storing the new marking failed:" << stored.error;
    if (Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("An unexpected error occured."));
    }
}

// Makes one preview per entry in the same order, so an entry's index is also its preview's.
// Earlier previews are deleted first, so this has to run before cards that use them are built.
void MarkingOverview::initControllers()
{
    qDeleteAll(m_previews);
    m_previews.clear();
    for (const MarkingEntry &entry : std::as_const(m_marking.entries)) {
        richtext::Controller *preview = makeViewerController(supSubStyle, this);
        preview->loadStored(entry.question);
        m_previews.append(preview);
    }
}

// The number of cards is fixed here, which holds because markEntry replaces entries in place and
// does not add or remove them. The content is brought to the front last, once the bar has its
// texts.
void MarkingOverview::showContent()
{
    m_cards = new LazyCardList(
        int(m_marking.entries.size()), kEssayCardHeight,
        [this](int index, QWidget *parent) { return buildCard(index, parent); }, m_content);
    m_content->layout()->addWidget(m_cards);
    updateTopBar();
    m_views->setCurrentWidget(m_content);
}

QWidget *MarkingOverview::buildCard(int index, QWidget *parent)
{
    const MarkingEntry &entry = m_marking.entries.at(index);
    EssayCardFields fields;
    fields.number = index + 1;
    fields.answered = m_kind.countsAsAnswered(entry.answer);
    fields.image = entry.image;
    // value() gives a null pointer for an index without a preview, where at() would require a
    // valid one.
    fields.question = m_previews.value(index);
    fields.buttonLabel = m_kind.markButton;
    // Captures the index rather than the entry, because markEntry may have replaced the entry by
    // the time the button is pressed.
    fields.onButton = [this, index] {
        markEntry(index);
    };
    fields.score = entry.marks;
    fields.trailingText = scoreLine(entry);
    return makeEssayCard(fields, parent);
}

bool MarkingOverview::canRelease() const
{
    return !m_loadFailed && !m_marking.entries.isEmpty();
}

// Needs calling after a change to the marking, m_saving or m_loadFailed, since nothing here
// updates by itself. While saving, the button loses its text to the spinner but stays enabled;
// confirmAndSave ignores the extra clicks.
void MarkingOverview::updateTopBar()
{
    m_finalScore->setText(QStringLiteral("Final Score: ") +
                          NumberFormat::fixed(m_marking.finalScore.value_or(0), 2) +
                          QStringLiteral(" out of ") + NumberFormat::total(m_totalAvailable));
    m_done->setEnabled(canRelease());
    m_done->setText(m_saving ? QString() : QStringLiteral("Done"));
    m_doneSpinner->setVisible(m_saving);
}

// Rewrites the score lines in place instead of rebuilding the cards. card(i) may be null; such a
// card gets its current text from buildCard when it is made. Before loading ends m_cards is null
// and only the bar is updated.
void MarkingOverview::refreshScores()
{
    for (int i = 0; m_cards && i < m_cards->count(); ++i) {
        if (QWidget *card = m_cards->card(i)) {
            if (auto *marks = card->findChild<QLabel *>(QStringLiteral("essayCardMarks"))) {
                marks->setText(scoreLine(m_marking.entries.at(i)));
            }
        }
    }
    updateTopBar();
}

QCoro::Task<> MarkingOverview::markEntry(int index)
{
    Navigator *navigator = Navigator::of(this);
    if (m_loading || m_pageOpen || !navigator || index < 0 || index >= m_marking.entries.size()) {
        co_return;
    }
    // One marking page at a time, and the next one only once the last one's entry is taken
    // back, so that no page starts from a marking that misses another page's saves.
    m_pageOpen = true;
    QPointer<MarkingOverview> self(this);
    QCoro::Task<QVariant> page =
        navigator->push(makeMarkingPage(m_marking, index, m_row.submittedBy, m_row.itemId));
    const QVariant result = co_await std::move(page);
    if (!self) {
        co_return;
    }
    // Cleared before the result is examined, so a page that closes without a marking does not
    // block the next one.
    m_pageOpen = false;
    const std::optional<Marking> returned = m_kind.takeBack(result);
    if (!Navigator::isOpen(this) || !returned || index >= returned->entries.size() ||
        index >= m_marking.entries.size()) {
        co_return;
    }
    // Takes only the entry that was opened and recomputes the total from the entries held here.
    // With scores of 3 and none, a 4.5 returned for the second entry makes the total 7.5.
    m_marking.entries[index] = returned->entries.at(index);
    m_marking.finalScore = awardedTotal(m_marking);
    // A page that hands back only what its saves stored has stored the whole marking.
    m_stored = m_stored || m_kind.handBackSavedOnly;
    refreshScores();
}

QCoro::Task<> MarkingOverview::confirmAndSave()
{
    if (m_loading || !canRelease() || m_saving) {
        co_return;
    }
    QPointer<MarkingOverview> self(this);
    QCoro::Task<std::optional<bool>> ask =
        showConfirmDialog(this, QStringLiteral("Confirm Save"), m_kind.releaseQuestion,
                          QStringLiteral("Cancel"), QStringLiteral("Save"));
    const std::optional<bool> confirmed = co_await std::move(ask);
    // The state is checked again because it may have changed while the dialog was open, for
    // instance through another save. A dialog closed without a choice gives no value and counts as
    // "Cancel".
    if (!self || !Navigator::isOpen(this) || !confirmed.value_or(false) || m_saving) {
        co_return;
    }
    QCoro::Task<> saving = save();
    co_await std::move(saving);
}

// m_saving is set before the first co_await, so a second save cannot slip in through
// confirmAndSave. The total is recomputed before storing, so the stored total matches the stored
// entries.
QCoro::Task<> MarkingOverview::save()
{
    m_saving = true;
    m_marking.finalScore = awardedTotal(m_marking);
    updateTopBar();
    QPointer<MarkingOverview> self(this);
    QCoro::Task<MarkingSave> store = storeMarking(m_row, m_marking, true);
    const MarkingSave stored = co_await std::move(store);
    if (!self) {
        co_return;
    }
    m_saving = false;
    // A failed save does not reset m_stored: a marking stored earlier still counts as being in the
    // row.
    m_stored = m_stored || stored.ok;
    // Off the navigator there is no place for a message, so the rest is skipped; the flags above
    // are already up to date.
    if (!Navigator::isOpen(this)) {
        co_return;
    }
    if (stored.ok) {
        SnackBarHelper::showSnackBar(this, QStringLiteral("Saved Successfully"));
    } else {
        qCWarning(lcMarking).noquote() << "publishing the marking failed:" << stored.error;
        SnackBarHelper::showSnackBar(this,
                                     QStringLiteral("Failed to save. Check your connection."));
    }
    updateTopBar();
}

// Closes in one of two ways: without a result when there is nothing releasable or no marking known
// to be stored, otherwise with the marking as held here. handBack wraps it in the record type of
// its kind, a MarkedEssay for an exam, which is what the matching takeBack accepts.
void MarkingOverview::closeWithMarking()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (!canRelease() || !m_stored) {
        navigator->removeRoute(this);
        return;
    }
    navigator->removeRoute(this, m_kind.handBack(m_marking));
}
