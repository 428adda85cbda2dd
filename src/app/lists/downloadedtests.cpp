/*
 * Lists the downloaded exams as expandable cards and leads from a card to the start of an attempt.
 * The cards are rebuilt from the local store after a search, a selection change, a removal and on
 * a repeating timer, because an exam's status depends on the time. Starting goes through check(),
 * which judges clock and time window, shows the checklist, asks for the PIN and judges both again
 * before startAttempt() replaces the page. The dialogs are awaited in coroutines, so the code
 * after each wait first makes sure that the page still exists.
 */
#include "lists/downloadedtests.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "constants/user_stats.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "controls/top_bar_status.h"
#include "db_services/db_services.h"
#include "db_services/unawaited_write.h"
#include "large_screens/taking_tests/new_attempt.h"
#include "lists/card_parts.h"
#include "lists/expandable_cards.h"
#include "lists/list_toolkit.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "services/time_integrity_guard.h"
#include "utils/time_extensions.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

Q_LOGGING_CATEGORY(lcDownloadedExams, "tundro.lists.downloaded_exams")

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"DOWNLOADED EXAMS"_s;

QString timeOfDay(const DateTime &t)
{
    return TimeOfDayX::format12(TimeOfDay{t.hour(), t.minute()});
}

// Counts only the entries that isNormalEntry() accepts, so the number can be smaller than the size
// of the list. It can even be 0 for an exam that typeLabel() calls objective, since that looks
// only at whether the list is empty.
qsizetype normalCount(const Exam &exam)
{
    return std::count_if(exam.questions.cbegin(), exam.questions.cend(),
                         [](const Question &q) { return isNormalEntry(q.type); });
}

double essayScore(const Essay &essay)
{
    double sum = 0;
    for (const EssayQuestion &question : essay.questions) {
        sum += question.score;
    }
    return sum;
}

// The short text in the type badge: what kind of exam it is at a glance.
QString badgeText(const QString &label)
{
    // Compared in lower case because the labels from typeLabel() are not capitalised alike, such
    // as "Obj only" and "Essay Only". A label that is not matched, such as "....." for an exam
    // without any part, gives "?".
    const QString lower = label.toLower();
    if (lower == u"obj only") {
        return u"Q"_s;
    }
    if (lower == u"essay only") {
        return u"E"_s;
    }
    if (lower == u"obj & essay") {
        return u"Q+E"_s;
    }
    return u"?"_s;
}

} // namespace

Downloadedtests::Downloadedtests(QWidget *parent)
    : Downloadedtests(DownloadedtestsSetup{}, parent)
{}

Downloadedtests::Downloadedtests(DownloadedtestsSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    // From here on m_setup is read, since the parameter setup was moved from in the initialiser
    // list.
    m_scaffold = ListScaffold::fillPage(this,
                                        {.title = kTitle,
                                         .searchHint = u"Search exams by name, type, or date..."_s,
                                         .timers = m_setup.timers},
                                        [this] { rebuild(); });

    using Mode = ListTopBar::Mode;
    ListTopBar *bar = m_scaffold->topBar();
    auto *tips = new QPushButton(u"Exam Tips"_s);
    tips->setObjectName(u"Exam Tips"_s);
    tips->setCursor(Qt::PointingHandCursor);
    connect(tips, &QPushButton::clicked, this, [this] { showTips(); });
    bar->addWidget(Mode::Browsing, tips);
    bar->addIconAction(Mode::Browsing, IconKind::ExpandMore, u"Download New Exams"_s,
                       [this] { openRetrieval(); });
    // "Remove selected" in place of "Delete selected": these are downloads.
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); }, u"Remove selected"_s);
    connect(m_scaffold, &ListScaffold::selectionUpdated, this, &Downloadedtests::rebuild);

    // Must exist before the first rebuild() at the end of the constructor, which fills it.
    m_cards = new ExpandableCardList(m_setup.timers);
    m_refresh = m_setup.timers([this] { refresh(); });
    // Statuses change with time alone, for example from "Upcoming" to "Available Now", so the list
    // is redrawn at intervals even when the store stays the same.
    m_refresh->start(refreshInterval, true);
    rebuild();
}

Downloadedtests::~Downloadedtests() = default;

// Goes by the presence of the two parts, not by their contents: an essay without questions still
// counts as an essay. Search, badge and details rely on these exact texts.
QString Downloadedtests::typeLabel(const Exam &exam)
{
    const bool objective = !exam.questions.isEmpty();
    const bool essay = exam.essay.has_value();
    if (objective) {
        return essay ? u"Obj & Essay"_s : u"Obj only"_s;
    }
    return essay ? u"Essay Only"_s : u"....."_s;
}

// The elapsed window is tested first and wins over the other cases; what is neither elapsed nor
// available counts as upcoming. Only an expired exam has its button disabled. An upcoming one
// stays clickable, because check() then tells how long is left.
Downloadedtests::Status Downloadedtests::statusAt(const Exam &exam, const DateTime &t)
{
    if (ExamTimeExtensions::hasWindowElapsedAt(exam, t)) {
        return {u"Expired"_s, QColor(Qt::red), u"Exam Window Elapsed"_s, false, true};
    }
    if (ExamTimeExtensions::isAvailableAt(exam, t)) {
        return {u"Available Now"_s, Colors::success, u"Start Exam Now"_s, true, false};
    }
    return {u"Upcoming"_s, Colors::warning, u"Check Availability"_s, true, false};
}

// An empty query matches every exam. Otherwise the query is held against the texts that a student
// sees, so a type, a start time in 12-hour form or a weekday finds an exam as well as its name
// does.
bool Downloadedtests::examMatchesSearch(const Exam &exam, const QString &query)
{
    if (query.isEmpty()) {
        return true;
    }
    const DateTime start = ExamTimeExtensions::startLocal(exam);
    return matchesSearch(query, {exam.name, typeLabel(exam), timeOfDay(start),
                                 ExamTimeExtensions::formatStartDate(exam, u"EEEE, MMMM d, y")});
}

// Picks the largest fitting unit and cuts off the rest. With 90 minutes left the text says "1
// hour(s)", with exactly 60 it says "60 minutes" because hours begin above 60, and with 45 seconds
// left the minutes come to 0 and it says "45 seconds".
QString Downloadedtests::tooEarlyText(qint64 usecsLeft)
{
    const qint64 minutes = usecsLeft / 60'000'000;
    QString value;
    QString unit;
    if (minutes > 60) {
        value = QString::number(usecsLeft / 3'600'000'000);
        unit = u"hour(s)"_s;
    } else if (minutes >= 1) {
        value = QString::number(minutes);
        unit = u"minutes"_s;
    } else {
        value = QString::number(usecsLeft / 1'000'000);
        unit = u"seconds"_s;
    }
    return u"TOO EARLY. Starts in "_s + value + u' ' + unit;
}

// The limit counts from the start of the exam and is itself excluded: at exactly start plus
// removalWindowUsecs the download can no longer be removed.
bool Downloadedtests::canRemoveAt(const Exam &exam, const DateTime &t)
{
    return t < ExamTimeExtensions::startLocal(exam).addUSecs(removalWindowUsecs);
}

void Downloadedtests::rebuild()
{
    const DbDownloadedExamsService service;
    QList<Exam> all;
    for (auto &[id, exam] : service.entries()) {
        all.append(std::move(exam));
    }
    if (all.isEmpty()) {
        // Nothing is listed on the empty page, so the exams of the previous build must not linger
        // here.
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            auto *empty = new EmptyStatePage(kTitle, u"Nothing here yet"_s, u"Download Exams"_s,
                                             [this] { openRetrieval(); });
            // The empty page's own "Exam Tips" and "Download New Exams".
            auto *tips = new QPushButton(u"Exam Tips"_s);
            tips->setObjectName(u"Exam Tips"_s);
            connect(tips, &QPushButton::clicked, this, [this] { showTips(); });
            QToolButton *download =
                makeListIconButton(IconKind::ExpandMore, u"Download New Exams"_s);
            connect(download, &QToolButton::clicked, this, [this] { openRetrieval(); });
            addEmptyPageActions(empty, {tips, download});
            return empty;
        });
        return;
    }
    // One moment serves the whole build, so that two cards with the same window cannot show
    // different statuses.
    const DateTime now = m_setup.now();
    m_listed = showMatchingCards<Exam>(
        m_scaffold, m_cards, std::move(all), &examMatchesSearch,
        [](const Exam &exam) { return exam.id.value_or(QString()); }, u"No exams found for "_s,
        [this, now](ExpandableCard *card, const Exam &exam) { fillCard(card, exam, now); });
}

void Downloadedtests::refresh()
{
    // A card's open menu would go with the card's header, under the student's eyes: the list is
    // made again at the next tick after it closes.
    if (QApplication::activePopupWidget()) {
        return;
    }
    rebuild();
}

// Fills the header at once and leaves the menu and the body to callbacks. These hold copies of the
// exam and of the build's moment, so they agree with the status in the header even if they run
// later. Actions that depend on the time read the clock again when they are chosen.
void Downloadedtests::fillCard(ExpandableCard *card, const Exam &exam, const DateTime &now)
{
    const QString id = exam.id.value_or(QString());
    const Status status = statusAt(exam, now);
    const QString label = typeLabel(exam);

    auto *badge = plainLabel(badgeText(label), 12, QFont::Bold);
    badge->setObjectName(u"typeBadge"_s);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 40);
    setRoundBadgeLook(badge, Colors::secondary);
    auto *chip = plainLabel(status.label, 12, QFont::Bold);
    chip->setObjectName(u"status"_s);
    setChipLook(chip, status.color);
    const auto menu = [this, exam, now, status] {
        QList<std::pair<QString, std::function<void()>>> entries;
        // An expired exam gets no entry for starting; details and removal are offered for every
        // exam.
        if (!status.elapsed) {
            entries.append({ExamTimeExtensions::isAvailableAt(exam, now) ? u"Start Exam"_s
                                                                         : u"Check Availability"_s,
                            [this, exam] {
                                check(exam);
                            }});
        }
        entries.append({u"View Details"_s, [this, exam] {
                            showExamDetailsDialog(exam);
                        }});
        entries.append({u"Remove Download"_s, [this, exam] {
                            // Judged at the click and not when the menu is built, because the
                            // removal limit may have passed while the card was on show.
                            if (canRemoveAt(exam, m_setup.now())) {
                                removeDownload(exam);
                            } else {
                                SnackBarHelper::showSnackBar(this,
                                                             u"Too late to delete this download"_s);
                            }
                        }});
        return cardMenuButton(u"Exam menu"_s, u"examMenu"_s, entries, this);
    };
    card->setHeader(cardHeader(
        m_scaffold,
        {.key = id,
         .badge = badge,
         .title = exam.name,
         .titleTooltip = false,
         .subtitle = {smallIcon(IconKind::Timer),
                      plainLabel(timeOfDay(ExamTimeExtensions::startLocal(exam)) + u" - "_s +
                                     timeOfDay(ExamTimeExtensions::latestLocal(exam)),
                                 13),
                      chip},
         .menu = menu}));
    selectOnLongPress(card, m_scaffold, id);
    // Handed over as a function, so the body's widgets can be made separately from the header.
    card->setBody([this, exam, now] { return buildBody(exam, now); });
}

QWidget *Downloadedtests::buildBody(const Exam &exam, const DateTime &now)
{
    const Status status = statusAt(exam, now);
    const DateTime start = ExamTimeExtensions::startLocal(exam);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        labelValueSection(u"Schedule & Timing"_s,
                          {{u"Start Date"_s, DateFormat::format(start, u"EEEE, MMMM d, y")},
                           {u"Start Time"_s, timeOfDay(start)},
                           {u"Latest Start"_s, timeOfDay(ExamTimeExtensions::latestLocal(exam))},
                           {u"Duration"_s, u"%1 minutes"_s.arg(exam.duration)},
                           {u"Current Status"_s, status.label}}));
    QList<std::pair<QString, QString>> content{
        {u"Type"_s, typeLabel(exam)},
        {u"Objective Questions"_s, QString::number(normalCount(exam))}};
    if (exam.essay) {
        content.append({u"Essay Questions"_s, QString::number(exam.essay->questions.size())});
        content.append({u"Essay Duration"_s, u"%1 minutes"_s.arg(exam.essay->duration)});
        // Shows whole points only, cutting off the fraction: a sum of 7.5 appears as 7. The
        // details dialog formats the same sum through NumberFormat::total() instead.
        content.append(
            {u"Essay Total Score"_s, QString::number(qint64(std::trunc(essayScore(*exam.essay))))});
    }
    column->addWidget(labelValueSection(u"Exam Content"_s, content));
    column->addWidget(
        labelValueSection(u"Security & Monitoring"_s, {{u"Password Protected"_s, u"Yes"_s},
                                                       {u"Secure Environment"_s, u"Required"_s}}));
    auto *button = new QPushButton(status.button, body);
    button->setObjectName(u"mainButton"_s);
    button->setEnabled(status.canStart);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    // The fill follows the status colour while the exam can be opened and turns to the disabled
    // colours once it has expired, in step with setEnabled() above.
    button->setStyleSheet(
        status.canStart
            ? u"background: %1; color: white; border-radius: %2px;"_s.arg(status.color.name())
                  .arg(Radius::medium)
            : u"background: %1; color: %2; border-radius: %3px;"_s
                  .arg(Colors::disabledFill.name(), Colors::mutedText.name())
                  .arg(Radius::medium));
    // The click does not wait for the coroutine; check() takes its own copy of the exam, so a
    // redraw that deletes this card does not affect it.
    connect(button, &QPushButton::clicked, this, [this, exam] { check(exam); });
    column->addWidget(button);
    return body;
}

// Opens a read-only summary on the page's navigator, and does nothing when there is none. Its
// lines share the object name "detailLine", so they can be told apart only by order or text.
void Downloadedtests::showExamDetailsDialog(const Exam &exam)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    const DateTime start = ExamTimeExtensions::startLocal(exam);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    auto *name = plainLabel(exam.name, 20, QFont::Bold);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto *divider = new QFrame(body);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    QStringList lines{
        u"Date: "_s + DateFormat::format(start, u"EEEE, MMM d, yyyy"),
        u"Time: "_s + timeOfDay(start),
        u"Duration: "_s + QString::number(exam.duration) + u" minutes"_s,
        u"Number of Obj Questions: "_s + QString::number(normalCount(exam)),
        u"Type: "_s + typeLabel(exam),
    };
    const QString essayCount = exam.essay ? QString::number(exam.essay->questions.size()) : u"0"_s;
    // The essay lines need at least one question. An essay part with an empty list is left out
    // here, while the card's body still shows it with a count of 0.
    if (essayCount != u"0") {
        lines << u"No. of essay Questions: "_s + essayCount
              << u"Essay Score: "_s + NumberFormat::total(essayScore(*exam.essay))
              << u"Essay Duration: "_s + QString::number(exam.essay->duration) + u" minutes"_s;
    }
    for (const QString &line : std::as_const(lines)) {
        auto *label = plainLabel(line, 14);
        label->setObjectName(u"detailLine"_s);
        column->addWidget(label);
    }
    auto *ok = new QPushButton(u"OK"_s);
    ok->setObjectName(u"OK"_s);
    QWidget *dialog = makeDialogCard(QString(), body, {ok}, u"examDetails"_s);
    connect(ok, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, QVariant()); });
    navigator->showDialog(dialog);
}

// The exam is taken by value because the coroutine outlives the call that started it, and the card
// or menu entry that held the exam may be gone once the question is answered.
QCoro::Task<> Downloadedtests::removeDownload(Exam exam)
{
    QPointer<Downloadedtests> self(this);
    auto asked = askYesNo(this, QString(), u"Are you sure you want to delete this exam"_s);
    const bool yes = co_await std::move(asked);
    // The page is checked before anything else, as it can be closed while the question is open;
    // then neither the deletion nor the redraw runs.
    if (!self || !yes) {
        co_return;
    }
    // The list shows the store as it is in memory; a failed removal is undone and told there.
    writeUnawaited(DbDownloadedExamsService().deleteKey(exam.id.value_or(QString())),
                   u"removing a download"_s, "the list redraws from the store, not from the disk");
    rebuild();
}

// Removes the selected downloads after one confirmation. The removal limit applies to each exam
// separately, so a mixed selection is removed in part and the message reports the rest.
QCoro::Task<> Downloadedtests::confirmAndBulkDelete()
{
    auto asked = confirmSelection(
        this, m_scaffold, u"Remove selected downloads?"_s,
        u"You're about to remove %1 item(s). This only removes local downloads."_s, u"Remove"_s);
    const std::optional<QStringList> ids = co_await std::move(asked);
    if (!ids) {
        co_return;
    }
    // Read after the confirmation, so the time spent on the question counts, and read once, so
    // that all selected exams are judged at the same moment.
    const DateTime now = m_setup.now();
    DbDownloadedExamsService service;
    int skipped = 0;
    // Every selected download, in store order, whether or not the search shows it now.
    for (const auto &[id, exam] : service.entries()) {
        if (!ids->contains(id)) {
            continue;
        }
        if (canRemoveAt(exam, now)) {
            writeUnawaited(service.deleteKey(id), u"removing a download"_s,
                           "the list redraws from the store, not from the disk");
        } else {
            ++skipped;
        }
    }
    // The first number is the size of the selection, not the number removed: with 5 selected and 2
    // past the limit, 3 are deleted and the message is made from 5 and 2.
    finishBulkAction(this, m_scaffold, bulkRemovalMessage(ids->size(), skipped));
}

// Leads from the click to the attempt, or to a message that tells why there is none. An exam
// outside its window is turned down before any dialog opens. Inside the window, checklist and PIN
// follow one another, and then clock and window are judged anew.
QCoro::Task<> Downloadedtests::check(Exam exam)
{
    // The flag is set while the checklist or the PIN dialog is open, so a second click in that
    // time is ignored and cannot stack another pair of dialogs.
    if (m_checking || !Navigator::isOpen(this)) {
        co_return;
    }
    // The time window is judged by the device clock: with a wrong clock the time-error page
    // opens and nothing else does; the student starts again once it has closed.
    if (!TimeIntegrityGuard::isTimeValid()) {
        TimeIntegrityGuard::checkAndRedirect(this);
        co_return;
    }
    const DateTime t = m_setup.now();
    const DateTime start = ExamTimeExtensions::startLocal(exam);
    if (ExamTimeExtensions::isAvailableAt(exam, t)) {
        // Turned down before the checklist, so that the student does not go through two dialogs
        // for an exam with nothing to answer.
        if (exam.questions.isEmpty() && !hasEssayPart(exam)) {
            SnackBarHelper::showSnackBar(this, u"This exam has no questions"_s);
            co_return;
        }
        QPointer<Downloadedtests> self(this);
        // Every way out after this line must clear the flag, or no exam on this page could be
        // started again. The exits for a deleted page are the exception, since the flag went with
        // it.
        m_checking = true;
        auto checklist = showExamOnboardingDialog(this, start, m_setup.now, m_setup.settings);
        co_await std::move(checklist);
        if (!self) {
            co_return;
        }
        // The page can still exist as an object but no longer be open; the PIN dialog must not
        // appear then.
        if (!Navigator::isOpen(this)) {
            m_checking = false;
            co_return;
        }
        auto asked = askExamPassword(exam);
        const bool entered = co_await std::move(asked);
        if (!self) {
            co_return;
        }
        // Cleared as soon as the last dialog has closed, since nothing below waits any more.
        m_checking = false;
        if (!entered || !Navigator::isOpen(this)) {
            co_return;
        }
        // The dialogs wait as long as the student likes: the clock and the window are judged
        // again now, so that no attempt begins past the latest start or on a clock moved
        // meanwhile.
        if (!TimeIntegrityGuard::isTimeValid()) {
            TimeIntegrityGuard::checkAndRedirect(this);
            co_return;
        }
        const DateTime confirmed = m_setup.now();
        if (!ExamTimeExtensions::isAvailableAt(exam, confirmed)) {
            // Both messages are possible here: the dialogs may have stayed open past the window,
            // or the clock may now stand before the start.
            SnackBarHelper::showSnackBar(this,
                                         ExamTimeExtensions::hasWindowElapsedAt(exam, confirmed)
                                             ? u"TOO LATE"_s
                                             : tooEarlyText(confirmed.usecsTo(start)));
            co_return;
        }
        startAttempt(exam);
        co_return;
    }
    if (ExamTimeExtensions::hasWindowElapsedAt(exam, t)) {
        SnackBarHelper::showSnackBar(this, u"TOO LATE"_s);
        co_return;
    }
    SnackBarHelper::showSnackBar(this, tooEarlyText(t.usecsTo(start)));
}

// Gives true only when the entered PIN matched. Cancel, a missing navigator and a dialog that
// closes without a result all count as false, because an empty QVariant converts to false.
QCoro::Task<bool> Downloadedtests::askExamPassword(Exam exam)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return false;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    auto *field = new QLineEdit(body);
    field->setObjectName(u"password"_s);
    field->setPlaceholderText(u"Exam PIN"_s);
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(320);
    column->addWidget(field);
    auto *error = new QLabel(body);
    error->setObjectName(u"passwordError"_s);
    error->setTextFormat(Qt::PlainText);
    setTone(error, Tone::Danger);
    error->hide();
    column->addWidget(error);
    auto *cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"Cancel"_s);
    auto *submit = new QPushButton(u"Submit"_s);
    submit->setObjectName(u"Submit"_s);
    QWidget *dialog =
        makeDialogCard(u"Enter Exam PIN"_s, body, {cancel, submit}, u"examPasswordDialog"_s);
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeDialog(dialog, false); });
    const QString pin = exam.pin;
    // Shared by the Submit button and the Enter key. It captures copies of the pointers and of the
    // PIN, so it does not depend on this coroutine's locals, and using the dialog as context ends
    // the connections with it.
    const auto submitted = [dialog, field, error, pin] {
        error->clear();
        error->hide();
        // Spaces around the typed text are ignored, so " 1234 " matches a PIN of "1234". A wrong
        // entry keeps the dialog open with the error shown, and the next try clears that error
        // first.
        if (field->text().trimmed() == pin) {
            closeDialog(dialog, true);
            return;
        }
        error->setText(u"Incorrect Exam PIN"_s);
        error->show();
    };
    connect(submit, &QPushButton::clicked, dialog, submitted);
    connect(field, &QLineEdit::returnPressed, dialog, submitted);
    DialogOptions options;
    // A click beside the dialog would otherwise close it and throw away what was typed.
    options.barrierDismissible = false;
    auto shown = navigator->showDialog(dialog, options);
    const QVariant result = co_await std::move(shown);
    co_return result.toBool();
}

// An exam with objective questions goes to the runner even if it has an essay too; only one
// without them takes the essay path, which stores the attempt itself before it opens a page.
void Downloadedtests::startAttempt(const Exam &exam)
{
    if (exam.questions.isEmpty()) {
        takeEssayOnly(exam);
        return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    const QString studentId = currentUserStats().studentId;
    // The attempt takes the place of this list, whatever lies above it by now.
    if (m_setup.makeRunner) {
        navigator->replaceRoute(this, m_setup.makeRunner(exam, studentId));
    } else {
        navigator->replaceRouteNamed(this, Routes::takeTest,
                                     QVariant::fromValue(TaketestArguments{exam, studentId}));
    }
}

// Stores the attempt first and changes the page only when that has worked, so a failed write
// leaves the student on the list with a message. If the page disappears during the write, the
// attempt stays stored but no page is opened.
QCoro::Task<> Downloadedtests::takeEssayOnly(Exam exam)
{
    const QString examId = exam.id.value_or(QString());
    // This reference is used only to build the attempt before the wait and must not be relied on
    // after it, when the current user may have changed.
    const UserStats &user = currentUserStats();
    // Begun by the keeper as the runner begins an objective attempt: in progress first, then
    // filed with the taken exams as begun, then the download goes.
    QPointer<Downloadedtests> self(this);
    auto starting = AttemptKeeper::instance().start(
        convertAttempt(exam, user.studentId, user.userName, m_setup.now()), true);
    const StoreResult inProgress = co_await std::move(starting);
    if (!inProgress.ok()) {
        // Logged whether or not the page still exists; only the snack bar needs the page.
        qCWarning(lcDownloadedExams)
            << "The attempt of" << examId << "could not be kept in progress:" << inProgress.error;
        if (self) {
            SnackBarHelper::showSnackBar(
                this, u"The exam could not be started on this computer: "_s + inProgress.error);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        co_return;
    }
    // Mirrors the choice in startAttempt(), but hands on just the exam's id and not the exam.
    if (m_setup.makeEssayPage) {
        navigator->replaceRoute(this, m_setup.makeEssayPage(examId));
    } else {
        navigator->replaceRouteNamed(this, Routes::takeEssayPage, examId);
    }
}

void Downloadedtests::showTips()
{
    showExamTipsDialog(this, m_setup.now(), m_setup.settings);
}

// The download page takes the place of this list instead of lying above it, so the way back is not
// simply a matter of closing that page.
void Downloadedtests::openRetrieval()
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->replaceRouteNamed(this, Routes::retrieveExam);
    }
}
