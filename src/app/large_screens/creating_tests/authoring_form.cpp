/*
 * Supplies the shared pieces of the exam authoring screens: name checks, blank records, local-time
 * arithmetic, form rows, the schedule rows and the dialogs for leaving, pasting, previewing and
 * importing. The dialog functions are coroutines that find the Navigator from a widget, show a
 * card and turn its answer into a bool or an optional, where a missing navigator reads the same as
 * a refusal. An essay import runs from chooseDocx through the parser under a busy overlay to a
 * preview, and questions come out only when that preview is accepted. A screen can be destroyed
 * while a coroutine waits, so code that touches the widget after a co_await tests a QPointer
 * first. Times are converted to local time before a day or clock time is read from them.
 */
#include "large_screens/creating_tests/authoring_form.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/busy_overlay.h"
#include "controls/clock_widget.h"
#include "controls/custom_normal_button.h"
#include "controls/dialog_card.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "db_services/db_services.h"
#include "local_store/store.h"
#include "utils/time_of_day_x.h"

#include "core/date_format.h"
#include "core/service_registry.h"
#include "files/file_dialogs.h"
#include "richtext/controller.h"
#include "richtext/delta.h"
#include "ui/navigator.h"
#include "ui/pickers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAuthoring, "tundro.authoring")

namespace {

// The text is fixed to plain because QLabel otherwise guesses the format, and typed text holding
// tags would be rendered as markup instead of being shown as written. Wrapping is on by default
// here; rows that must stay on one line turn it off again.
QLabel *plainLabel(const QString &text, QFont font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    return label;
}

// The button is created without a parent, so the caller has to pass it on to a dialog card.
QPushButton *dialogButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A scrolling column for a dialog's content.
QScrollArea *scrolling(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setSeeThroughWidget(scroll, content);
    // The column asks for its content's height plus 8, up to 420: a hint of 200 gives 208, a hint
    // of 900 gives 420 and the rest scrolls. The hint is read here, so content must already be
    // filled when it is handed over.
    scroll->setMinimumHeight(std::min(420, content->sizeHint().height() + 8));
    return scroll;
}

// content (scrolling) in a half-wide dialog named name with "Close" and "Import" (disabled while
// blocked): true when "Import" closed it.
QCoro::Task<bool> closeOrImport(Navigator *navigator, QString title, QWidget *content, QString name,
                                bool blocked = false)
{
    QPushButton *close = dialogButton(QStringLiteral("Close"), QStringLiteral("close"));
    QPushButton *import = dialogButton(QStringLiteral("Import"), QStringLiteral("import"));
    import->setEnabled(!blocked);
    QWidget *dialog = makeDialogCard(title, scrolling(content), {close, import}, name);
    // Using dialog as the context object drops the connection when the dialog is destroyed, so the
    // captured pointer is not used after that. The bool given to closeDialog is what showDialog
    // yields below.
    QObject::connect(close, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    QObject::connect(import, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, true); });
    DialogOptions options;
    options.widthFraction = 0.5;
    const QVariant chosen = co_await navigator->showDialog(dialog, options);
    // An invalid QVariant converts to false, so a dialog that ends without a value counts as
    // "Close".
    co_return chosen.toBool();
}

} // namespace

// ---- names ---------------------------------------------------------------------------------

bool fitsStoreKey(const QString &name)
{
    // checkKey answers with a description of the problem; an empty one means that the key is
    // accepted.
    return Store::checkKey(StoreKey(name)).isEmpty();
}

// Returns the text to show for the first problem found, in the order blank, taken, too long, or
// nullopt when the name can be used. With a suffix both forms are tested for a clash: typed
// "Maths" and suffix "-x" look for "Maths" as well as "Maths-x".
std::optional<QString> newExamNameProblem(const QString &typed, const DbExamService &exams,
                                          const QString &storedSuffix)
{
    if (typed.trimmed().isEmpty()) {
        return AuthoringTexts::cantBeNull;
    }
    QStringList taken{typed};
    if (!storedSuffix.isEmpty()) {
        taken << typed + storedSuffix;
    }
    // The entries are walked one by one because the comparison ignores case, which a lookup by
    // exact name could not do: "maths" clashes with an existing "Maths".
    for (const auto &[key, exam] : exams.entries()) {
        for (const QString &name : taken) {
            if (exam.name.compare(name, Qt::CaseInsensitive) == 0) {
                return AuthoringTexts::nameTaken;
            }
        }
    }
    // The key is checked with the suffix attached, since a name that fits alone may no longer fit
    // once it is lengthened.
    if (!fitsStoreKey(typed + storedSuffix)) {
        return AuthoringTexts::nameTooLong;
    }
    return std::nullopt;
}

// ---- records -------------------------------------------------------------------------------

Question emptyItem(const QString &type)
{
    Question item;
    item.type = type;
    // Four options exist but are empty, while the fifth is nullopt, that is, absent. Code reading
    // the options has to keep those two states apart.
    item.options = Options{QString(), QString(), QString(), QString(), std::nullopt};
    item.iseanoption = false;
    item.iscomplete = false;
    // The import guide below letters the options A to E, so "F" matches none of them and a new
    // item starts without a correct option.
    item.correctanswer = QStringLiteral("F");
    return item;
}

QList<Question> startingItems()
{
    // The section entry comes first so that the normal question after it already stands under a
    // section.
    return {emptyItem(QStringLiteral("section")), emptyItem(QStringLiteral("normal"))};
}

EssayQuestion blankEssayQuestion()
{
    return EssayQuestion{QString(), QString(), std::nullopt, false, 0.0};
}

QList<EssayQuestion> essayQuestionsOf(const ParsedEssayResult &parsed)
{
    QList<EssayQuestion> questions;
    // The items keep their order in the document. Only the question JSON and the image come from
    // the parser; the remaining fields get the same values as in blankEssayQuestion, so the two
    // must be changed together.
    for (const EssayParsedItem &item : parsed.items) {
        questions.append(EssayQuestion{QString(), item.questionJson, item.image, false, 0.0});
    }
    return questions;
}

// Gives an option document one line break at its front, whatever breaks its first op began with:
// "Paris" and "\r\n\nParis" both become "\nParis". Running it on its own result changes nothing in
// that case, so repeated saving does not pile up blank lines. Breaks in later ops are left as they
// are.
QString normalisedOption(const richtext::Delta &document)
{
    richtext::Delta normalised;
    const QList<richtext::Op> &ops = document.ops();
    int from = 0;
    if (!ops.isEmpty() && ops.first().isText()) {
        QString text = ops.first().text();
        qsizetype leading = 0;
        while (leading < text.size() &&
               (text.at(leading) == QLatin1Char('\r') || text.at(leading) == QLatin1Char('\n'))) {
            ++leading;
        }
        // The first op's attributes are carried over to the rebuilt text, otherwise trimming the
        // breaks would lose its formatting. That op is now dealt with, so copying resumes at index
        // 1.
        normalised.push(richtext::Op::insert(QStringLiteral("\n") + text.mid(leading),
                                             ops.first().attributes()));
        from = 1;
    } else {
        // An empty document, or one that opens with something other than text, gets a separate
        // line break op. from stays 0 here, so the opening op is still copied by the loop; an
        // empty document comes out as just the line break.
        normalised.push(richtext::Op::insert(QStringLiteral("\n")));
    }
    for (int i = from; i < ops.size(); ++i) {
        normalised.push(ops.at(i));
    }
    return normalised.toJson();
}

// An option whose original could not be read is given back exactly as stored for as long as nobody
// edits it, so that opening and saving a form does not replace it. After an edit the editor's
// document is what counts, and it goes through normalisedOption.
QString storedOptionText(const richtext::Controller &option)
{
    return option.hasUnreadableOriginal() && !option.isModifiedSinceLoad()
               ? option.storedText()
               : normalisedOption(option.document());
}

// ---- times ---------------------------------------------------------------------------------

QDate firstPickableDay()
{
    // Adds a full day to the current moment before taking the date, so today is normally not on
    // offer: at 15:00 on a Monday the first day is Tuesday.
    return DateTime::now().toLocal().addSecs(24 * 60 * 60).date();
}

QDate lastPickableDay()
{
    return QDate(2102, 1, 1);
}

TimeOfDay timeOfDay(const DateTime &time)
{
    // The conversion comes first so that hour and minute are those of the user's clock. Seconds
    // are dropped, as TimeOfDay holds none.
    const DateTime local = time.toLocal();
    return TimeOfDay{local.hour(), local.minute()};
}

// Joins a calendar day and a clock time into a local moment; atTimeOfDay and onDay both end here,
// so times the clock skips are handled in one place.
DateTime localAt(QDate date, TimeOfDay time)
{
    if (std::optional<DateTime> exact =
            DateTime::fromLocal(date.year(), date.month(), date.day(), time.hour, time.minute)) {
        return *exact;
    }
    // Used when fromLocal has no value for this day and time. Counting elapsed seconds from the
    // start of the day lands on a moment that exists: where clocks jump from 02:00 to 03:00, 02:30
    // is 9000 seconds and becomes 03:30.
    const QDateTime moved = date.startOfDay().addSecs(time.hour * 3600 + time.minute * 60);
    // The current time is the last resort, taken only when the computed moment cannot be converted
    // either.
    return DateTime::fromQDateTime(moved).value_or(DateTime::now()).toLocal();
}

DateTime atTimeOfDay(const DateTime &day, TimeOfDay time)
{
    // Keeps the day and replaces the clock time. The day is read in local time, because near
    // midnight the UTC date can be a different one.
    return localAt(day.toLocal().date(), time);
}

// Counterpart of atTimeOfDay: the clock time stays and the day changes, so 14:30 on a Monday moved
// to Friday is 14:30 on Friday.
DateTime onDay(const DateTime &time, QDate date)
{
    // The hour and minute of time's own clock face, whichever zone time is held in.
    const DateTime local = time.toLocal();
    return localAt(date, TimeOfDay{local.hour(), local.minute()});
}

qint64 wholeMinutes(std::chrono::microseconds duration)
{
    // A minute is 60,000,000 microseconds, and integer division cuts off the rest: 90 seconds give
    // 1, 59 seconds give 0.
    return duration.count() / 60'000'000;
}

// A null context, a context outside a navigator and a cancelled picker all come back as nullopt,
// so callers need a single test. pickTimeOfDay and pickMinutes follow the same rule.
QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    std::optional<QDate> picked =
        co_await showDatePicker(navigator, initial, firstPickableDay(), lastPickableDay());
    co_return picked;
}

QCoro::Task<std::optional<TimeOfDay>> pickTimeOfDay(QWidget *context, TimeOfDay initial)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    // The picker works with QTime, so the value is converted on the way in and back again on the
    // way out.
    const std::optional<QTime> picked =
        co_await showTimePicker(navigator, QTime(initial.hour, initial.minute), false);
    if (!picked) {
        co_return std::nullopt;
    }
    co_return TimeOfDay{picked->hour(), picked->minute()};
}

QCoro::Task<std::optional<std::chrono::minutes>> pickMinutes(QWidget *context,
                                                             std::chrono::minutes initial)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return std::nullopt;
    }
    std::optional<std::chrono::minutes> picked = co_await showDurationPicker(navigator, initial);
    co_return picked;
}

// ---- form rows -----------------------------------------------------------------------------

void addFormButtons(QBoxLayout *row, QWidget *parent, const QList<FormAction> &actions)
{
    for (const FormAction &each : actions) {
        auto *button = new CustomNormalButton(each.label, 16, each.action, 16, parent);
        button->setObjectName(each.name);
        row->addWidget(button);
    }
}

QString maskedText(const QString &value, bool hide)
{
    // One star stands for each QChar, so the length of the value stays visible: "ab12" becomes
    // "****". An empty value stays empty.
    return hide ? QString(value.size(), QLatin1Char('*')) : value;
}

QFrame *makeBorderedBox(const QString &name, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    // The rule is tied to the object name so that the border applies to this frame and is not
    // inherited by the widgets inside it. The name must therefore be usable as a style sheet
    // identifier, without spaces.
    box->setStyleSheet(
        QStringLiteral("#%1 { border: 2px solid black; border-radius: 10px; }").arg(name));
    box->setMaximumWidth(760);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(24, 16, 24, 16);
    return box;
}

// Empties a box so that its rows can be built again. The box must have a layout, and its rows must
// be widgets placed directly in it: widgets inside a nested layout would not be hidden or deleted.
void clearBoxRows(QWidget *box)
{
    QLayout *layout = box->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The redraw may have been started by a click on a button in this very row, so the
            // widget must outlive its own signal; deleteLater waits for the event loop. Until then
            // hide keeps the old row from showing next to the new one.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands ownership of the layout item to the caller, and deleting the item does not
        // delete its widget.
        delete item;
    }
}

// Adds a line of text with an eye button. The text is shown as given, so the caller masks it
// beforehand, for instance with maskedText. hidden points to a flag the caller owns, which must
// stay alive as long as the box can be clicked.
void addAccessLine(QWidget *box, const QString &name, const QString &text, bool *hidden,
                   std::function<void()> redraw)
{
    auto *row = new QWidget(box);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    QLabel *label = plainLabel(text, appFont(16, QFont::DemiBold), row);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line: the box grows to hold it (a wrapped line is squeezed to the row's height).
    label->setWordWrap(false);
    line->addWidget(label, 1);
    auto *eye = new QToolButton(row);
    eye->setObjectName(name + QStringLiteral("Eye"));
    eye->setAutoRaise(true);
    // The icon shows what a click will do, not the present state: a hidden value gets the
    // Visibility icon. A click only flips the flag and calls redraw, so redraw has to rebuild the
    // line for the text and icon to change.
    eye->setIcon(makeIcon(*hidden ? IconKind::Visibility : IconKind::VisibilityOff, Colors::black));
    QObject::connect(eye, &QToolButton::clicked, box, [hidden, redraw = std::move(redraw)] {
        *hidden = !*hidden;
        redraw();
    });
    line->addWidget(eye);
    box->layout()->addWidget(row);
}

QString examDayText(const DateTime &time)
{
    // The weekday and date are those of the local calendar, which near midnight can differ from
    // those in UTC.
    return DateFormat::format(time.toLocal(), u"EEEE, MMMM d, y");
}

// Adds a scrolling area to the page and returns its content widget and column, to which the form's
// rows are then added.
FormBody addScrollingBody(QVBoxLayout *page, QWidget *screen)
{
    auto *scroll = new QScrollArea(screen);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    FormBody body;
    body.content = new QWidget(scroll);
    body.column = new QVBoxLayout(body.content);
    body.column->setContentsMargins(24, 24, 24, 24);
    body.column->setSpacing(20);
    setSeeThroughWidget(scroll, body.content);
    // The stretch of 1 gives the area the spare height of the page, so widgets added to the page
    // without stretch keep their natural height.
    page->addWidget(scroll, 1);
    return body;
}

void addFormButtonRow(QVBoxLayout *column, QWidget *parent, const QList<FormAction> &actions,
                      ButtonsAt at)
{
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    // With the leading stretch alone the buttons are pushed to the end of the row; a second one
    // after them, for Centre, shares the free space equally and puts them in the middle.
    buttons->addStretch(1);
    addFormButtons(buttons, parent, actions);
    if (at == ButtonsAt::Centre) {
        buttons->addStretch(1);
    }
    column->addLayout(buttons);
}

// Swaps the buttons of a row in place. The row needs a QBoxLayout, because the cast yields null
// for other layouts and addFormButtons uses the result unchecked. Old buttons are deleted later,
// so a button's own action may call this.
void replaceFormButtons(QWidget *row, const QList<FormAction> &actions)
{
    clearBoxRows(row);
    addFormButtons(qobject_cast<QBoxLayout *>(row->layout()), row, actions);
}

QWidget *makeInfoRow(const QString &label, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(16);
    QLabel *caption = plainLabel(label, appFont(16), row);
    caption->setWordWrap(false);
    caption->setObjectName(QStringLiteral("rowLabel"));
    layout->addWidget(caption);
    layout->addStretch(1);
    // The control is moved into the row, so it may be created without a parent, as showFormPreview
    // does; from then on the row owns it.
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

// A row with a caption, a value and a round button that runs action. The value is empty until
// setValue is called, and the label doubles as the object name by which the row can be found.
PickerRow::PickerRow(const QString &label, IconKind icon, const QString &tooltip,
                     std::function<void()> action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(label);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    QLabel *caption = plainLabel(label, appFont(16), this);
    caption->setWordWrap(false);
    layout->addWidget(caption);
    layout->addStretch(1);
    m_value = plainLabel(QString(), appFont(16, QFont::Bold), this);
    m_value->setWordWrap(false);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_value);
    m_button = new QToolButton(this);
    m_button->setIcon(makeIcon(icon, Colors::primary, 22));
    m_button->setIconSize(QSize(22, 22));
    m_button->setFixedSize(40, 40);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setToolTip(tooltip);
    // The radius of 20 is half the fixed size of 40, which makes the button a circle; the two have
    // to change together.
    m_button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none;"
                                           " border-radius: 20px; }"
                                           "QToolButton:hover { background: %2; }")
                                .arg(Colors::secondary.name(), Colors::accent.name()));
    connect(m_button, &QToolButton::clicked, this, [action = std::move(action)] {
        // An empty std::function throws when called, so a row made without an action simply
        // ignores the click.
        if (action) {
            action();
        }
    });
    layout->addWidget(m_button);
}

void PickerRow::setValue(const QString &value)
{
    m_value->setText(value);
}

QString PickerRow::value() const
{
    return m_value->text();
}

// Ties four picker rows to the start, latest and duration values. Being a child of box, it is
// destroyed along with it. The rows are also children of box, but they are neither placed in a
// layout nor filled here: they stay blank until showValues runs.
ExamSchedule::ExamSchedule(const ScheduleCaptions &captions, DateTime start, DateTime latest,
                           QWidget *box, std::function<void()> changed)
    : QObject(box)
    , start(std::move(start))
    , latest(std::move(latest))
    , m_box(box)
    , m_changed(std::move(changed))
{
    // The task returned by the select method is dropped on purpose of the slot: a QCoro task
    // starts at once and runs on without a holder. This is why each select method guards itself
    // with a QPointer.
    m_dayRow = new PickerRow(
        captions.day, IconKind::Calendar, captions.dayTip, [this] { selectStartDay(); }, box);
    m_startRow = new PickerRow(
        captions.start, IconKind::Clock, captions.startTip, [this] { selectStartTime(); }, box);
    m_latestRow = new PickerRow(
        captions.latest, IconKind::Clock, captions.latestTip, [this] { selectLatestTime(); }, box);
    m_durationRow = new PickerRow(
        QStringLiteral("Duration: "), IconKind::Clock, QStringLiteral("Select duration"),
        [this] { selectDuration(); }, box);
}

// Copies the fields to the rows. The fields hold the truth and the rows only display it, so code
// that sets a field directly has to call this afterwards.
void ExamSchedule::showValues()
{
    m_dayRow->setValue(examDayText(start));
    m_startRow->setValue(TimeOfDayX::format12(timeOfDay(start)));
    m_latestRow->setValue(TimeOfDayX::format12(timeOfDay(latest)));
    m_durationRow->setValue(minutesText(duration.count()));
}

// Common last step of the four select methods, run after the field has been changed. The rows are
// refreshed before the callback, so the callback finds values and display in agreement.
void ExamSchedule::picked()
{
    showValues();
    if (m_changed) {
        m_changed();
    }
}

QCoro::Task<> ExamSchedule::selectStartDay()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<QDate> day = co_await pickDay(m_box, start.date());
    // self has to be tested first, since comparing with start reads a member of an object that may
    // be gone. Picking the day already set counts as no change and does not call the callback.
    if (!self || !day || *day == start.date()) {
        co_return;
    }
    start = onDay(start, *day);
    picked();
}

QCoro::Task<> ExamSchedule::selectStartTime()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(m_box, timeOfDay(start));
    if (!self || !time) {
        co_return;
    }
    start = atTimeOfDay(start, *time);
    // A new start time replaces any earlier choice of the latest start with one five minutes
    // later: 09:00 gives 09:05, and 23:58 gives 00:03 on the next day.
    latest = start.addSecs(5 * 60);
    picked();
}

QCoro::Task<> ExamSchedule::selectLatestTime()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<TimeOfDay> time = co_await pickTimeOfDay(m_box, timeOfDay(latest));
    if (!self || !time) {
        co_return;
    }
    // The picked time is put on the day of start rather than on the old day of latest, so that
    // both ends of the window share a date.
    latest = atTimeOfDay(start, *time);
    picked();
}

QCoro::Task<> ExamSchedule::selectDuration()
{
    const QPointer<ExamSchedule> self(this);
    const std::optional<std::chrono::minutes> minutes = co_await pickMinutes(m_box, duration);
    if (!self || !minutes) {
        co_return;
    }
    // The duration is independent of the window: neither start nor latest moves with it.
    duration = *minutes;
    picked();
}

QString startWindowText(const DateTime &start, const DateTime &latest)
{
    // Both ends are converted to local time first, so the sentence agrees with what the picker
    // rows show.
    return AuthoringTexts::windowNote + format12Hour(start.toLocal().toQDateTime()) +
           QStringLiteral(" and ") + format12Hour(latest.toLocal().toQDateTime());
}

QString minutesText(qint64 minutes)
{
    return QString::number(minutes) + QStringLiteral(" minutes");
}

// ---- dialogs -------------------------------------------------------------------------------

QCoro::Task<bool> confirmLeave(QWidget *context, QString text)
{
    const std::optional<bool> answer = co_await showConfirmDialog(
        context, QString(), text, QStringLiteral("Cancel"), QStringLiteral("OK"));
    // A dialog that ends without an answer gives no value and counts as staying, so edits are not
    // dropped by accident.
    co_return answer.value_or(false);
}

void routeBackTo(QWidget *screen, std::function<void()> back)
{
    // Nothing is installed while the screen has no navigator, so the call must come once the
    // screen is inside one.
    if (Navigator *navigator = Navigator::of(screen)) {
        navigator->setBackHandler(screen, std::move(back));
    }
}

QCoro::Task<> confirmLeaveAndClose(QWidget *screen, QString text)
{
    const QPointer<QWidget> self(screen);
    QCoro::Task<bool> asked = confirmLeave(screen, std::move(text));
    const bool leave = co_await std::move(asked);
    // The screen may have been closed by other means while the question was open; then there is no
    // route left to remove.
    if (!self || !leave) {
        co_return;
    }
    // The navigator is looked up again after the wait instead of being kept from before, and the
    // route is named by its screen rather than taken to be the topmost one.
    if (Navigator *navigator = Navigator::of(self)) {
        navigator->removeRoute(self);
    }
}

QCoro::Task<bool> confirmPaste(QWidget *context)
{
    const std::optional<bool> answer = co_await showConfirmDialog(
        context, AuthoringTexts::pasteTitle, AuthoringTexts::pasteQuestion,
        QStringLiteral("Cancel"), QStringLiteral("Yes"));
    co_return answer.value_or(false);
}

// Asks available twice, before and after the question, because the source can be emptied while the
// dialog is open. A true result therefore means that there was something to paste when the dialog
// closed.
QCoro::Task<bool> confirmPasteOf(QWidget *context, std::function<bool()> available, QString none)
{
    if (!available()) {
        SnackBarHelper::showSnackBar(context, none);
        co_return false;
    }
    const QPointer<QWidget> self(context);
    QCoro::Task<bool> asked = confirmPaste(context);
    const bool confirmed = co_await std::move(asked);
    // If the user declines or the screen is gone, the function ends without a message; the snack
    // bar is kept for having nothing to paste.
    if (!self || !confirmed) {
        co_return false;
    }
    if (!available()) {
        SnackBarHelper::showSnackBar(self, none);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> showFormPreview(QWidget *context, QList<std::pair<QString, QString>> rows,
                                  std::function<bool()> mayClose, QString title)
{
    // The navigator is looked up before any widget is created, so the early return has nothing to
    // delete.
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return false;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    for (const auto &[label, value] : rows) {
        // The value is created without a parent because makeInfoRow moves it into its row. It is
        // named after the row's label so that it can be found by it.
        QLabel *shown = plainLabel(value, appFont(16, QFont::DemiBold), nullptr);
        shown->setObjectName(label);
        column->addWidget(makeInfoRow(label, shown, body));
    }
    QPushButton *save = dialogButton(QStringLiteral("Save"), QStringLiteral("save"));
    QPushButton *close = dialogButton(QStringLiteral("Close"), QStringLiteral("close"));
    QWidget *dialog = makeDialogCard(title, body, {close, save}, QStringLiteral("formPreview"));
    QObject::connect(close, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    // mayClose runs again on each click on "Save", so the user can be refused, and try again,
    // without the preview closing. "Close" does not consult it.
    QObject::connect(save, &QPushButton::clicked, dialog, [dialog, mayClose = std::move(mayClose)] {
        if (!mayClose || mayClose()) {
            closeDialog(dialog, true);
        }
    });
    const QVariant result = co_await navigator->showDialog(dialog);
    co_return result.toBool();
}

// Each entry holds the text, whether it is a heading, and what showDocxTips puts above it. The
// bullets are part of the text. These lines tell users what the importer accepts, so a change in
// its rules calls for a change here.
QList<GuideLine> objectiveDocxGuide()
{
    using B = GuideLine::Before;
    return {
        {QStringLiteral("Formatting guide (Objective only):"), true, B::Nothing},
        {QStringLiteral("• Start each question with Q1), 1) or 1."), false, B::Nothing},
        {QStringLiteral("• Options should be labeled A) B) C) D) and optional E) (A., B., C., D. "
                        "and optional E. are also allowed)."),
         false, B::Nothing},
        {QStringLiteral("• (Optional) You may indicate the correct answer by bolding the correct "
                        "option OR adding a line with the format - Answer : correct option e.g "
                        "Answer: B"),
         false, B::Nothing},
        {QStringLiteral("• If no answer is specified, it will be left unset for that question. "
                        "The instructor must set the correct option individually."),
         false, B::Nothing},
        {QStringLiteral("• Only one correct answer is allowed."), false, B::Nothing},
        {QStringLiteral("• Only one image per question can be attached. (Place it in the question "
                        "text area, not in options)."),
         false, B::Nothing},
        {QStringLiteral("• At least 4 options (A–D) are required."), false, B::Nothing},
        {QStringLiteral("• If still encountering issues, consider making the layout 2 columns in "
                        "Word."),
         false, B::Nothing},
        {QStringLiteral("Limitations:"), true, B::Divider},
        {QStringLiteral("• Equations/LaTeX are imported as plain text (no TeX rendering)."), false,
         B::Nothing},
        {QStringLiteral("• Tables are not imported (ignored)."), false, B::Nothing},
        {QStringLiteral("• Only one image per question is supported (placed in the question "
                        "text)."),
         false, B::Nothing},
    };
}

// Laid out like the objective guide, except that a gap rather than a drawn line precedes the
// limitations.
QList<GuideLine> essayDocxGuide()
{
    using B = GuideLine::Before;
    return {
        {QStringLiteral("Essay .docx formatting guide:"), true, B::Nothing},
        {QStringLiteral(
             "• Start each question with headers like: Q1), Q1., Q1:, Q 1, Question 1)."),
         false, B::Nothing},
        {QStringLiteral("• The paragraph(s) after the header form the essay prompt until the next "
                        "header"),
         false, B::Nothing},
        {QStringLiteral("• Only one image per question (first encountered will be used)"), false,
         B::Nothing},
        {QStringLiteral("• Formatting (bold/italics) is not preserved; text is imported as plain "
                        "content"),
         false, B::Nothing},
        {QStringLiteral("Limitations:"), true, B::Gap},
        {QStringLiteral("• Equations/LaTeX are imported as plain text (no TeX rendering)."), false,
         B::Nothing},
        {QStringLiteral("• Tables are not imported (ignored)."), false, B::Nothing},
        {QStringLiteral("• Only one image per question is supported."), false, B::Nothing},
    };
}

QCoro::Task<bool> showDocxTips(QWidget *context, QString title, QList<GuideLine> guide)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return false;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(6);
    // The separator is added before its line, so a heading stays next to the text it introduces.
    // Headings are bold at 16, other lines normal at 14.
    for (const GuideLine &line : guide) {
        if (line.before == GuideLine::Before::Divider) {
            auto *divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        } else if (line.before == GuideLine::Before::Gap) {
            column->addSpacing(12);
        }
        QLabel *label = plainLabel(
            line.text, appFont(line.heading ? 16 : 14, line.heading ? QFont::Bold : QFont::Normal),
            content);
        column->addWidget(label);
    }
    // Takes up spare height, so that a short guide stays together at the top instead of being
    // spread over the dialog.
    column->addStretch(1);
    QCoro::Task<bool> shown = closeOrImport(navigator, title, content, QStringLiteral("docxTips"));
    const bool import = co_await std::move(shown);
    co_return import;
}

// Shows the tips and then runs import, but only if "Import" was chosen and the screen still
// exists.
QCoro::Task<> tipsThenImport(QWidget *context, QString title, QList<GuideLine> guide,
                             std::function<QCoro::Task<>()> import)
{
    const QPointer<QWidget> self(context);
    QCoro::Task<bool> tips = showDocxTips(context, std::move(title), std::move(guide));
    const bool chosen = co_await std::move(tips);
    if (self && chosen) {
        QCoro::Task<> importing = import();
        // Waiting here keeps this coroutine's frame, and with it the import function, alive until
        // the import has ended. If import is a lambda coroutine, its captures live in that
        // function object and would otherwise be gone at its first suspension.
        co_await std::move(importing);
    }
}

// Lets the user pick a .docx file and returns its bytes. Cancelling, a failed read, a closed
// screen and a missing dialog service all give nullopt, whereas an empty file gives an empty
// array.
QCoro::Task<std::optional<QByteArray>> chooseDocx(QWidget *context)
{
    const std::shared_ptr<FileDialogs> dialogs =
        ServiceRegistry::instance().get<FileDialogs>(QString::fromLatin1(FileDialogs::serviceName));
    if (!dialogs) {
        qCWarning(lcAuthoring) << "No file dialogs are registered";
        co_return std::nullopt;
    }
    QPointer<QWidget> guard(context);
    OpenFileRequest request;
    request.title = QStringLiteral("Choose a Word document");
    request.extensions = {QStringLiteral("docx")};
    // The content comes back with the answer, in result.bytes, so no file has to be opened here.
    request.readContent = true;
    const FileDialogResult result = co_await dialogs->openFile(request);
    // Both tests are needed: the widget may have been destroyed, or it may still exist after its
    // route was closed. In either case the result is dropped without a message.
    if (!guard || !Navigator::isOpen(guard)) {
        co_return std::nullopt;
    }
    switch (result.outcome) {
    case FileDialogResult::Outcome::Chosen:
        // An empty file too: the importer says why it cannot be read.
        co_return result.bytes;
    case FileDialogResult::Outcome::Failed:
        SnackBarHelper::showSnackBar(guard, result.error);
        co_return std::nullopt;
    case FileDialogResult::Outcome::Cancelled:
        break;
    }
    co_return std::nullopt;
}

QWidget *makeIssueBox(const QString &heading, const QStringList &lines, const QColor &color,
                      QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("issueBox"));
    QColor tint = color;
    // The fill is the given colour at 12 percent opacity and the border is the same colour in
    // full. HexArgb is needed below because the plain name leaves out the alpha value.
    tint.setAlphaF(0.12f);
    box->setStyleSheet(QStringLiteral("#issueBox { background: %1; border: 1px solid %2;"
                                      " border-radius: 6px; }")
                           .arg(tint.name(QColor::HexArgb), color.name()));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    if (!heading.isEmpty()) {
        column->addWidget(plainLabel(heading, appFont(14, QFont::Bold), box));
    }
    for (const QString &line : lines) {
        column->addWidget(plainLabel(line, appFont(14), box));
    }
    return box;
}

QString issueLine(const ParsedQuestionIssue &issue)
{
    // A number below 1 names no question, so the message stands alone: 0 gives just the message, 3
    // gives "Q3: " and the message.
    if (issue.questionNumber < 1) {
        return issue.message;
    }
    return QStringLiteral("Q") + QString::number(issue.questionNumber) + QStringLiteral(": ") +
           issue.message;
}

// The content column of an import preview, opened with "Questions parsed: " and the count.
QVBoxLayout *importPreviewColumn(QWidget *content, qsizetype parsed)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    column->addWidget(plainLabel(QStringLiteral("Questions parsed: ") + QString::number(parsed),
                                 appFont(16, QFont::DemiBold), content));
    return column;
}

// Shows content with "Close" and "Import" (disabled when blocked); true on "Import".
QCoro::Task<bool> showImportPreview(QWidget *context, QString title, QWidget *content, bool blocked)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        // content has no parent and no dialog has taken it over yet, so it would leak if it were
        // not deleted on this way out.
        delete content;
        co_return false;
    }
    QCoro::Task<bool> shown =
        closeOrImport(navigator, title, content, QStringLiteral("importPreview"), blocked);
    const bool import = co_await std::move(shown);
    // The disabled button already rules out "Import" for a blocked document; the second test keeps
    // that true whatever value the dialog was closed with.
    co_return import && !blocked;
}

// Chooses, parses and previews a document, then returns its questions. Each early end gives
// nullopt, which differs from an empty list: that is an accepted document without items. stopped
// is asked after the file choice and again after parsing, so that the caller can call the import
// off during either wait.
QCoro::Task<std::optional<QList<EssayQuestion>>>
importEssayQuestions(QWidget *context, QString previewTitle, std::function<bool()> stopped)
{
    const QPointer<QWidget> self(context);
    QCoro::Task<std::optional<QByteArray>> chosen = chooseDocx(context);
    const std::optional<QByteArray> bytes = co_await std::move(chosen);
    if (!self || !bytes || stopped()) {
        co_return std::nullopt;
    }
    // The lambda holds its own copy of the bytes, so parsing does not depend on this coroutine's
    // variables. QByteArray shares its data, which makes the copy cheap.
    QCoro::Task<DocxOutcome<ParsedEssayResult>> reading =
        runWhileBusy(self, AuthoringTexts::readingDocument,
                     [document = *bytes] { return WordEssayImporter().parseDocx(document); });
    const DocxOutcome<ParsedEssayResult> parsed = co_await std::move(reading);
    if (!self || stopped()) {
        co_return std::nullopt;
    }
    if (!parsed.ok()) {
        // A file that is no Word document says so; nothing is stored.
        SnackBarHelper::showSnackBar(self, parsed.error().message);
        co_return std::nullopt;
    }
    // The preview gets a copy of the result, because the questions are built from the same parse
    // once it has been accepted.
    QCoro::Task<bool> previewed =
        showEssayImportPreview(self, parsed.result(), std::move(previewTitle));
    const bool import = co_await std::move(previewed);
    if (!self || !import) {
        co_return std::nullopt;
    }
    co_return essayQuestionsOf(parsed.result());
}

// Used by both previews: red for problems that block the import, green for a document without
// issues. Warnings take the accent colour instead.
const QColor kProblemRed(0xC6, 0x28, 0x28);
const QColor kAllGoodGreen(0x2E, 0x7D, 0x32);

QCoro::Task<bool> showObjectiveImportPreview(QWidget *context, ParsedExamResult result)
{
    auto *content = new QWidget;
    QVBoxLayout *column = importPreviewColumn(content, result.questions.size());
    if (result.issues.isEmpty()) {
        column->addWidget(
            makeIssueBox(QString(), {QStringLiteral("No Problems Found")}, kAllGoodGreen, content));
    } else {
        // Issues are split so that those which stop the import come first in a box of their own; a
        // box is added only when its list has entries.
        QStringList blocking;
        QStringList warnings;
        for (const ParsedQuestionIssue &issue : result.issues) {
            (issue.isBlocking() ? blocking : warnings) << issueLine(issue);
        }
        if (!blocking.isEmpty()) {
            column->addWidget(makeIssueBox(
                QStringLiteral("Please fix the following issues blocking import in your document:"),
                blocking, kProblemRed, content));
        }
        column->addSpacing(8);
        if (!warnings.isEmpty()) {
            column->addWidget(
                makeIssueBox(QStringLiteral("Warnings in your document (import will proceed):"),
                             warnings, Colors::accent, content));
        }
    }
    column->addStretch(1);
    // The button follows hasBlockingIssues, while the red box follows isBlocking of each issue.
    // The parser has to keep the two in step, or "Import" would be disabled with no reason on
    // display.
    QCoro::Task<bool> shown = showImportPreview(context, QStringLiteral("Import Preview"), content,
                                                result.hasBlockingIssues);
    const bool import = co_await std::move(shown);
    co_return import;
}

QCoro::Task<bool> showEssayImportPreview(QWidget *context, ParsedEssayResult result, QString title)
{
    auto *content = new QWidget;
    QVBoxLayout *column = importPreviewColumn(content, result.items.size());
    if (result.issues.isEmpty()) {
        column->addWidget(makeIssueBox(QString(),
                                       {QStringLiteral("No issues found. Ready to import!")},
                                       kAllGoodGreen, content));
    } else {
        QStringList messages;
        for (const ParsedEssayIssue &issue : result.issues) {
            messages << issue.message;
        }
        // Essay issues are not sorted one by one: hasErrors sets heading and colour for the whole
        // list. Two issues without errors appear in one accent box and "Import" stays enabled;
        // with errors the box is red and the button is disabled.
        column->addWidget(result.hasErrors
                              ? makeIssueBox(QStringLiteral("Please fix the following issues:"),
                                             messages, kProblemRed, content)
                              : makeIssueBox(QStringLiteral("Warnings (import will proceed):"),
                                             messages, Colors::accent, content));
    }
    column->addStretch(1);
    QCoro::Task<bool> shown = showImportPreview(context, title, content, result.hasErrors);
    const bool import = co_await std::move(shown);
    co_return import;
}
