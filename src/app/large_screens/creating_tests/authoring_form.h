#pragma once

// What the authoring screens share: their texts, the name check, the rows of their forms with
// the picker steps behind them, and the dialogs around pasting, previewing and importing Word
// documents.

#include "class_services/exam_records.h"
#include "class_services/time_values.h"
#include "controls/icons.h"
#include "core/datetime.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

class QBoxLayout;

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class DbExamService;
class QFrame;
class QLabel;
namespace richtext {
class Controller;
class Delta;
} // namespace richtext
class QToolButton;
class QVBoxLayout;

namespace AuthoringTexts {

inline const QString cantBeNull = QStringLiteral("Cant be null");
inline const QString nameTaken = QStringLiteral("This name already exists for a test");
inline const QString nameTooLong = QStringLiteral("Name is too long");
inline const QString enterNameFirst = QStringLiteral("Enter the exam name first");
// Over the page while a chosen Word document is read.
inline const QString readingDocument = QStringLiteral("Reading the document…");
inline const QString latestBeforeStart =
    QStringLiteral("Latest start time must be after start time");
inline const QString leaveWarning = QStringLiteral("Leaving will discard all changes.");
inline const QString pasteTitle = QStringLiteral("Paste Options");
inline const QString pasteQuestion = QStringLiteral("Are you Sure. This process is irreversible");
inline const QString windowNote =
    QStringLiteral("Students will be able to start the exam any time between ");
inline const QString couldNotSave = QStringLiteral("The exam could not be saved. Try again.");

} // namespace AuthoringTexts

// ---- names ---------------------------------------------------------------------------------

// Whether name can be a key of the made-exams store (at most 255 bytes of UTF-8).
bool fitsStoreKey(const QString &name);

// The name check of a new exam, on the text as typed: "Cant be null" when it is blank,
// "This name already exists for a test" when a stored exam's name equals it (or it followed by
// storedSuffix, when there is one) ignoring letter case, and "Name is too long" when the name
// it is stored under (the text followed by storedSuffix) cannot be a store key.
std::optional<QString> newExamNameProblem(const QString &typed, const DbExamService &exams,
                                          const QString &storedSuffix = {});

// ---- records -------------------------------------------------------------------------------

// An item with empty texts, options A to D empty and no option E, no answer ("F"), not
// complete: type "section" or "normal".
Question emptyItem(const QString &type);
// The empty section followed by the empty question, with which a new exam starts.
QList<Question> startingItems();
// An essay question with no text, no picture, no marks, not complete.
EssayQuestion blankEssayQuestion();
// The questions of a parsed Word document as essay questions (text and picture, no marks).
QList<EssayQuestion> essayQuestionsOf(const ParsedEssayResult &parsed);

// An option's document as stored: it begins with exactly one line break (leading carriage
// returns and line feeds of its first text are dropped; an embed or nothing first gets one in
// front). Normalising twice gives the same text.
QString normalisedOption(const richtext::Delta &document);
// What an option field stores: its normalised document, or the text it was loaded from when
// that could not be read and the field has not been edited since.
QString storedOptionText(const richtext::Controller &option);

// ---- times ---------------------------------------------------------------------------------

// The days the exam-date pickers offer: from the date 24 hours from now to 1 January 2102.
QDate firstPickableDay();
QDate lastPickableDay();

TimeOfDay timeOfDay(const DateTime &time);
// The local time on date at time; a time the clocks skip that day lies as far past the start of
// the day.
DateTime localAt(QDate date, TimeOfDay time);
// The local time on date at time's hour and minute (seconds and below dropped).
DateTime onDay(const DateTime &time, QDate date);
// The local time on day's date at the given hour and minute.
DateTime atTimeOfDay(const DateTime &day, TimeOfDay time);
// Whole minutes of a duration, the remainder dropped.
qint64 wholeMinutes(std::chrono::microseconds duration);

// The shell's pickers on the navigator that holds context, as the authoring screens use them:
// dates within the pickable days, times always in the 12-hour form and not dismissed by a click
// beside them, durations in whole minutes. None when cancelled (or context has no navigator).
QCoro::Task<std::optional<QDate>> pickDay(QWidget *context, QDate initial);
QCoro::Task<std::optional<TimeOfDay>> pickTimeOfDay(QWidget *context, TimeOfDay initial);
QCoro::Task<std::optional<std::chrono::minutes>> pickMinutes(QWidget *context,
                                                             std::chrono::minutes initial);

// The day of an exam as its forms and summaries show it: "Tuesday, May 6, 2031".
QString examDayText(const DateTime &time);

// ---- form rows -----------------------------------------------------------------------------

// The scrolling body of a form screen below its app bar in page: a transparent scroll area
// filling the rest of the page around content, whose column has 24 px margins and rows 20 px
// apart.
struct FormBody
{
    QWidget *content = nullptr;
    QVBoxLayout *column = nullptr;
};
FormBody addScrollingBody(QVBoxLayout *page, QWidget *screen);

// One button of a form's row of actions: its caption, object name and what it does.
struct FormAction
{
    QString label;
    QString name;
    std::function<void()> action;
};
// Adds the actions to row in order, as the forms' raised buttons (16 pt captions) owned by
// parent.
void addFormButtons(QBoxLayout *row, QWidget *parent, const QList<FormAction> &actions);
// A row of the actions (16 px apart) added to column: centred, or at the end of the row.
enum class ButtonsAt { Centre, End };
void addFormButtonRow(QVBoxLayout *column, QWidget *parent, const QList<FormAction> &actions,
                      ButtonsAt at = ButtonsAt::Centre);
// Puts the actions in place of the buttons row already holds (its layout a box layout).
void replaceFormButtons(QWidget *row, const QList<FormAction> &actions);

// One row of a form: the label at the left, the control at the right.
QWidget *makeInfoRow(const QString &label, QWidget *control, QWidget *parent);
// A bold value and a filled icon button (with tooltip when it is not empty) that runs action.
class PickerRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickerRow)

public:
    PickerRow(const QString &label, IconKind icon, const QString &tooltip,
              std::function<void()> action, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const;
    QToolButton *button() const { return m_button; }

private:
    QLabel *m_value = nullptr;
    QToolButton *m_button = nullptr;
};

// The captions of a new exam's start rows; each row is named after its caption.
struct ScheduleCaptions
{
    QString day;
    QString dayTip;
    QString start;
    QString startTip;
    QString latest;
    QString latestTip;
};
// The start day, start time, latest start time and duration rows of a new exam's form, the
// values they show and the pickers behind them. Picking the start day again changes nothing;
// a picked start time moves the latest start to five minutes after it; a picked latest start
// lies on the start's day. changed runs after every picked value.
class ExamSchedule final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExamSchedule)

public:
    ExamSchedule(const ScheduleCaptions &captions, DateTime start, DateTime latest, QWidget *box,
                 std::function<void()> changed);

    DateTime start;
    DateTime latest;
    std::chrono::minutes duration{120};

    PickerRow *dayRow() const { return m_dayRow; }
    PickerRow *startRow() const { return m_startRow; }
    PickerRow *latestRow() const { return m_latestRow; }
    PickerRow *durationRow() const { return m_durationRow; }
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // Shows the values in the rows.
    void showValues();

private:
    QCoro::Task<> selectStartDay();
    QCoro::Task<> selectStartTime();
    QCoro::Task<> selectLatestTime();
    QCoro::Task<> selectDuration();
    void picked();

    QWidget *m_box = nullptr;
    std::function<void()> m_changed;
    PickerRow *m_dayRow = nullptr;
    PickerRow *m_startRow = nullptr;
    PickerRow *m_latestRow = nullptr;
    PickerRow *m_durationRow = nullptr;
};

// ---- screens -------------------------------------------------------------------------------

// Makes every back request of the navigator showing screen (the shell's back key too) run back
// while screen is on top; for the screens' showEvent.
void routeBackTo(QWidget *screen, std::function<void()> back);
// The leave confirmation with text, then screen's route closes on "OK".
QCoro::Task<> confirmLeaveAndClose(QWidget *screen, QString text = AuthoringTexts::leaveWarning);

// ---- finish screens ------------------------------------------------------------------------

// value with every character replaced by "*" while hide is set.
QString maskedText(const QString &value, bool hide);
// A box with a black rounded border, named name, holding a vertical layout of rows.
QFrame *makeBorderedBox(const QString &name, QWidget *parent);
// Removes every row of box's layout; the widgets go once the event being handled is done.
void clearBoxRows(QWidget *box);
// One row of an access box: text (named name, selectable) and an eye button (name + "Eye")
// that inverts *hidden and runs redraw. The eye is open while the value is hidden.
void addAccessLine(QWidget *box, const QString &name, const QString &text, bool *hidden,
                   std::function<void()> redraw);

// "Students will be able to start the exam any time between 9:05 am and 9:10 am"
QString startWindowText(const DateTime &start, const DateTime &latest);
// "120 minutes"
QString minutesText(qint64 minutes);

// ---- dialogs -------------------------------------------------------------------------------

// The leave confirmation with text: true on "OK".
QCoro::Task<bool> confirmLeave(QWidget *context, QString text = AuthoringTexts::leaveWarning);
// "Paste Options": true on "Yes".
QCoro::Task<bool> confirmPaste(QWidget *context);
// "Paste Options" while available says there is something to paste: true on "Yes" when there
// still is. Without anything to paste (before or after the question), none in a snack bar.
QCoro::Task<bool> confirmPasteOf(QWidget *context, std::function<bool()> available, QString none);

// The "Preview Exam" dialog of a form: one row per label and value, "Save" and "Close". True
// when "Save" closed it. mayClose, when given, runs on "Save" first; the dialog stays open while
// it returns false.
QCoro::Task<bool> showFormPreview(QWidget *context, QList<std::pair<QString, QString>> rows,
                                  std::function<bool()> mayClose = {},
                                  QString title = QStringLiteral("Preview Exam"));

// A line of a Word formatting guide.
struct GuideLine
{
    enum class Before { Nothing, Divider, Gap };

    QString text;
    bool heading = false; // drawn in bold
    Before before = Before::Nothing;
};
QList<GuideLine> objectiveDocxGuide();
QList<GuideLine> essayDocxGuide();
// The guide in a dialog titled title with "Close" and "Import": true on "Import".
QCoro::Task<bool> showDocxTips(QWidget *context, QString title, QList<GuideLine> guide);
// The guide, then import once "Import" closed it (and while context is there).
QCoro::Task<> tipsThenImport(QWidget *context, QString title, QList<GuideLine> guide,
                             std::function<QCoro::Task<>()> import);

// Asks for one .docx file with the file dialog of the registry and gives its content; none when
// nothing was chosen or context closed meanwhile. A file the dialog could not read is reported
// with the dialog's text in a snack bar on context.
QCoro::Task<std::optional<QByteArray>> chooseDocx(QWidget *context);

// The essay questions of a Word document: the file the teacher chooses, parsed and shown in the
// essay import preview titled previewTitle. None when a step stops there (a file that cannot be
// read says why) or stopped() holds once the file is chosen.
QCoro::Task<std::optional<QList<EssayQuestion>>>
importEssayQuestions(QWidget *context, QString previewTitle, std::function<bool()> stopped);

// A box of issues: the heading in bold over one line each, tinted in color with a border of it.
QWidget *makeIssueBox(const QString &heading, const QStringList &lines, const QColor &color,
                      QWidget *parent);
// "Q3: No answer specified", or the message alone for an issue of the whole document.
QString issueLine(const ParsedQuestionIssue &issue);
// "Import Preview" of objective questions; true when "Import" closed it (never while the result
// has blocking issues).
QCoro::Task<bool> showObjectiveImportPreview(QWidget *context, ParsedExamResult result);
// "Import Preview — Essay" of essay questions: the issues as warnings, or as what to fix when the
// result has errors; true when "Import" closed it (never while the result has errors).
QCoro::Task<bool> showEssayImportPreview(QWidget *context, ParsedEssayResult result,
                                         QString title = QStringLiteral("Import Preview — Essay"));
// The body of an import preview: "Questions parsed: " and the count, then what the caller adds.
QVBoxLayout *importPreviewColumn(QWidget *content, qsizetype parsed);
// An import preview titled title around content (scrolling), with "Close" and "Import" (disabled
// while blocked): true when "Import" closed it.
QCoro::Task<bool> showImportPreview(QWidget *context, QString title, QWidget *content,
                                    bool blocked);
