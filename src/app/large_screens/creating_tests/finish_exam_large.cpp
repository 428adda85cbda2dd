#include "large_screens/creating_tests/finish_exam_large.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/custom_normal_button.h"
#include "controls/custom_text_field.h"
#include "controls/dialog_card.h"
#include "controls/form_rows.h"
#include "controls/icons.h"
#include "controls/snack_bar_helper.h"
#include "db_services/unawaited_write.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "large_screens/creating_tests/exam_times.h"
#include "large_screens/creating_tests/finish_summary.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/request_size.h"
#include "utils/access_credentials.h"
#include "utils/time_extensions.h"
#include "utils/time_of_day_x.h"

#include "core/number_format.h"
#include "ui/navigator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>
#include <type_traits>

namespace {

QString timeText(const DateTime &time)
{
    return TimeOfDayX::format12(timeOfDay(time));
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The working values of one opening of the Edit dialog.
struct EditState
{
    DateTime start;
    DateTime latest;
    DateTime objResult;
    std::chrono::minutes duration{0};
    std::chrono::minutes essayDuration{0};
    bool shuffle = true;
};

// Awaits a picker and hands a chosen value to apply; a cancelled picker changes nothing.
template<class T>
QCoro::Task<> pickThen(QCoro::Task<std::optional<T>> picking,
                       std::type_identity_t<std::function<void(T)>> apply)
{
    const std::optional<T> value = co_await std::move(picking);
    if (value) {
        apply(*value);
    }
}

} // namespace

FinishExamLarge::FinishExamLarge(Exam exam, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
{
    m_page = buildFinishPage(this, QStringLiteral("FINISH"), [this] { done(); });
    refresh();
}

FinishExamLarge::~FinishExamLarge() = default;

void FinishExamLarge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // the window came back, not this screen
    }
    // The essay screens opened from here store the exam under its name: show what they stored.
    if (std::optional<Exam> stored = m_examService.get(m_exam.name)) {
        m_exam = std::move(*stored);
        refresh();
    }
    settleFinishScreen(this, [this] { done(); });
}

void FinishExamLarge::refresh()
{
    buildSummary();
    buildAccess();
    buildButtons();
}

void FinishExamLarge::buildSummary()
{
    qsizetype normal = 0;
    qsizetype sections = 0;
    for (const Question &item : m_exam.questions) {
        if (isNormalEntry(item.type)) {
            ++normal;
        } else if (isSection(item.type)) {
            ++sections;
        }
    }
    const DateTime start = ExamTimeExtensions::startLocal(m_exam);
    const DateTime latest = ExamTimeExtensions::latestLocal(m_exam);
    m_summary = {
        {QStringLiteral("Exam Name :"), m_exam.name},
        {QStringLiteral("Date of Exam :"), ExamTimeExtensions::formatStartDate(m_exam)},
        {QStringLiteral("Exam Start Time :"), timeText(start)},
        {QStringLiteral("Latest Start Time :"), timeText(latest)},
        {QString(), startWindowText(start, latest)},
        {QStringLiteral("Duration Of Exam :"), minutesText(m_exam.duration)},
        {QStringLiteral("Objective Result Available From :"),
         examDayText(ExamTimeExtensions::objectiveResultLocal(m_exam))},
        {QStringLiteral("Total Number Of Questions :"), QString::number(normal)},
        {QStringLiteral("Total Number Of Sections :"), QString::number(sections)},
        {QStringLiteral("Shuffle Questions :"),
         m_exam.shuffle ? QStringLiteral("ON") : QStringLiteral("OFF")},
    };
    if (m_exam.essay) {
        double marks = 0;
        for (const EssayQuestion &question : m_exam.essay->questions) {
            marks += question.score;
        }
        m_summary.append(
            {{QStringLiteral("Number Of Essay Questions :"),
              QString::number(m_exam.essay->questions.size())},
             {QStringLiteral("Duration Of Essay :"), minutesText(m_exam.essay->duration)},
             {QStringLiteral("Total Marks available for Essay :"), NumberFormat::total(marks)}});
    }
    // Told here, before an upload is tried: past what the backend takes it would be refused.
    const ExamSize size = examRequestSize(m_exam);
    m_summary.append({QStringLiteral("Size :"), examSizeText(size)});
    if (size.isTooLarge()) {
        m_summary.append({QString(), examTooLargeText(size)});
    }

    showSummaryRows(m_page.summaryBox, m_summary);
}

void FinishExamLarge::buildAccess()
{
    const bool uploaded = !m_exam.accessKey.isEmpty();
    showAccessLines(
        m_page.accessBox,
        {{QStringLiteral("pin"), QStringLiteral("Exam PIN : ") + maskedText(m_exam.pin, m_hidePin),
          &m_hidePin},
         {QStringLiteral("accessKey"),
          accessLineText(QStringLiteral("Access Key : "), m_exam.accessKey, m_hideAccessKey,
                         QStringLiteral("No Access Key Yet")),
          &m_hideAccessKey},
         // A password is shown only with its key.
         {QStringLiteral("accessPassword"),
          accessLineText(QStringLiteral("Access Password : "),
                         uploaded ? m_exam.accessPassword : QString(), m_hideAccessPassword,
                         QStringLiteral("No Access Password Yet")),
          &m_hideAccessPassword}},
        [this] { buildAccess(); }, ExamPassword::startNote());
}

void FinishExamLarge::buildButtons()
{
    QList<FormAction> actions{{QStringLiteral("Edit"), QStringLiteral("edit"),
                               std::bind_front(&FinishExamLarge::edit, this)}};
    if (!m_exam.questions.isEmpty()) {
        actions.append({QStringLiteral("Preview Objective"), QStringLiteral("previewObjective"),
                        std::bind_front(&FinishExamLarge::previewObjective, this)});
    }
    actions.append({m_exam.hasEssay ? QStringLiteral("Edit Essay") : QStringLiteral("Add Essay"),
                    QStringLiteral("essay"), std::bind_front(&FinishExamLarge::openEssay, this)});
    actions.append({QStringLiteral("Done"), QStringLiteral("done"),
                    std::bind_front(&FinishExamLarge::done, this)});
    replaceFormButtons(m_page.buttons, actions);
}

QCoro::Task<> FinishExamLarge::edit()
{
    if (!Navigator::of(this)) {
        co_return;
    }
    if (!m_pinText) {
        m_pinText = m_exam.pin;
    }
    auto state = std::make_shared<EditState>();
    state->start = ExamTimeExtensions::startLocal(m_exam);
    state->latest = ExamTimeExtensions::latestLocal(m_exam);
    state->objResult = ExamTimeExtensions::objectiveResultLocal(m_exam);
    state->duration = std::chrono::minutes(m_exam.duration);
    state->essayDuration = std::chrono::minutes(m_exam.essay ? m_exam.essay->duration : 0);
    state->shuffle = m_exam.shuffle;
    const bool withEssay = m_exam.essay.has_value();

    const EditDialogBody form =
        makeEditDialogBody(keptNameDocument(m_nameDoc, this, m_exam.name),
                           QStringLiteral("Exam Name"), QStringLiteral("examName"));
    QWidget *body = form.body;
    QVBoxLayout *column = form.column;
    CustomTextField *nameField = form.name;

    auto *pinField = new QLineEdit(body);
    pinField->setObjectName(QStringLiteral("examPassword"));
    pinField->setPlaceholderText(QStringLiteral("Set Exam PIN"));
    pinField->setEchoMode(QLineEdit::Password);
    pinField->setText(*m_pinText);
    QAction *pinEye = pinField->addAction(makeIcon(IconKind::Visibility, Colors::black),
                                          QLineEdit::TrailingPosition);
    connect(pinEye, &QAction::triggered, pinField, [pinField, pinEye] {
        const bool obscured = pinField->echoMode() == QLineEdit::Password;
        pinField->setEchoMode(obscured ? QLineEdit::Normal : QLineEdit::Password);
        pinEye->setIcon(
            makeIcon(obscured ? IconKind::VisibilityOff : IconKind::Visibility, Colors::black));
    });
    connect(pinField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_pinText = text; });
    column->addWidget(plainLabel(QStringLiteral("Set Exam PIN"), appFont(15), body));
    column->addWidget(pinField);

    auto *instructionsDoc = new QTextDocument(body);
    if (withEssay) {
        instructionsDoc->setPlainText(m_exam.essay->instructions);
        auto *instructions = new CustomTextField(instructionsDoc, false, {},
                                                 QStringLiteral("Essay Instruction"), body);
        instructions->setObjectName(QStringLiteral("essayInstruction"));
        column->addWidget(instructions);
    }

    auto *shuffleLabel = plainLabel(QString(), appFont(16), nullptr);
    auto *shuffleSwitch = new QPushButton(QStringLiteral("Switch"));
    shuffleSwitch->setObjectName(QStringLiteral("shuffleSwitch"));
    auto *shuffleRow = new QWidget(body);
    auto *shuffleLine = new QHBoxLayout(shuffleRow);
    shuffleLine->setContentsMargins(0, 4, 0, 4);
    shuffleLabel->setParent(shuffleRow);
    shuffleSwitch->setParent(shuffleRow);
    shuffleLine->addWidget(shuffleLabel);
    shuffleLine->addStretch(1);
    shuffleLine->addWidget(shuffleSwitch);
    column->addWidget(shuffleRow);

    QPointer<FinishExamLarge> self(this);
    QPointer<QWidget> alive(body);
    auto redraw = std::make_shared<std::function<void()>>();
    // Each picker opens above the dialog; a picked value changes only the working values.
    const auto pickerRow = [&](const QString &label, IconKind icon, std::function<void()> pick) {
        auto *row =
            new PickerRow(label, icon, QStringLiteral("Select ") + label, std::move(pick), body);
        column->addWidget(row);
        return row;
    };
    const auto changed = [alive, redraw](auto change) {
        return [alive, redraw, change](auto value) {
            if (alive) {
                change(value);
                (*redraw)();
            }
        };
    };
    PickerRow *dateRow = pickerRow(QStringLiteral("Date of Exam:"), IconKind::Calendar, [=] {
        // The picker opens on the first day it offers.
        pickThen(pickDay(self, firstPickableDay()), changed([state](QDate day) {
                     if (day != state->start.date()) {
                         state->start = onDay(state->start, day);
                     }
                 }));
    });
    PickerRow *startRow = pickerRow(QStringLiteral("Exam Start Time:"), IconKind::Clock, [=] {
        pickThen(pickTimeOfDay(self, timeOfDay(state->start)), changed([state](TimeOfDay time) {
                     state->start = atTimeOfDay(state->start, time);
                     state->latest = state->start.addSecs(5 * 60);
                 }));
    });
    PickerRow *latestRow = pickerRow(QStringLiteral("Latest Start Time:"), IconKind::Clock, [=] {
        pickThen(pickTimeOfDay(self, timeOfDay(state->latest)), changed([state](TimeOfDay time) {
                     state->latest = atTimeOfDay(state->latest, time);
                 }));
    });
    PickerRow *durationRow = pickerRow(QStringLiteral("Duration of Exam:"), IconKind::Clock, [=] {
        pickThen(pickMinutes(self, state->duration),
                 changed([state](std::chrono::minutes minutes) { state->duration = minutes; }));
    });
    PickerRow *objResultRow =
        pickerRow(QStringLiteral("Objective Result Available from:"), IconKind::Calendar, [=] {
            pickThen(pickDay(self, firstPickableDay()), changed([state](QDate day) {
                         if (day != state->objResult.date()) {
                             state->objResult = localAt(day, TimeOfDay{0, 0});
                         }
                     }));
        });
    PickerRow *essayRow = nullptr;
    if (withEssay) {
        essayRow = pickerRow(QStringLiteral("Essay duration:"), IconKind::Clock, [=] {
            pickThen(
                pickMinutes(self, state->essayDuration),
                changed([state](std::chrono::minutes minutes) { state->essayDuration = minutes; }));
        });
    }
    *redraw = [=] {
        shuffleLabel->setText(QStringLiteral("Shuffle Questions: ") +
                              (state->shuffle ? QStringLiteral("ON") : QStringLiteral("OFF")));
        dateRow->setValue(examDayText(state->start));
        startRow->setValue(timeText(state->start));
        latestRow->setValue(timeText(state->latest));
        durationRow->setValue(minutesText(state->duration.count()));
        objResultRow->setValue(examDayText(state->objResult));
        if (essayRow) {
            essayRow->setValue(minutesText(state->essayDuration.count()));
        }
    };
    (*redraw)();
    connect(shuffleSwitch, &QPushButton::clicked, shuffleRow, [state, redraw] {
        state->shuffle = !state->shuffle;
        (*redraw)();
    });

    // Wide enough for "Objective Result Available from:" beside a long date.
    const EditDialogFrame frame{QStringLiteral("Close"), QStringLiteral("close"),
                                QStringLiteral("save"), QStringLiteral("editExamDialog"), 0.62};
    std::function<void(QWidget *)> save = [self, state, withEssay, nameField, pinField,
                                           instructionsDoc](QWidget *dialog) {
        if (!self) {
            return;
        }
        Edited edited;
        edited.name = nameField->text();
        edited.pin = pinField->text();
        if (withEssay) {
            edited.instructions = instructionsDoc->toPlainText();
        }
        edited.shuffle = state->shuffle;
        edited.start = state->start;
        edited.latest = state->latest;
        edited.objResult = state->objResult;
        edited.duration = state->duration.count();
        edited.essayDuration = state->essayDuration.count();
        // The exam changes only once the dialog has closed.
        if (self->applyEdit(edited)) {
            closeDialog(dialog, true);
        }
    };
    QCoro::Task<> shown = showEditDialog(this, body, frame, std::move(save));
    co_await std::move(shown);
}

bool FinishExamLarge::applyEdit(const Edited &edited)
{
    if (edited.latest < edited.start) {
        SnackBarHelper::showSnackBar(
            this, QStringLiteral("Latest Start time can not be before start time"));
        return false;
    }
    const bool renamed = !edited.name.isEmpty() && edited.name != m_exam.name;
    if (renamed && !fitsStoreKey(edited.name)) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::nameTooLong);
        return false;
    }
    if (renamed && m_examService.confirm(edited.name)) {
        SnackBarHelper::showSnackBar(this, AuthoringTexts::nameTaken);
        return false;
    }
    const QString oldName = m_exam.name;
    if (renamed) {
        m_exam.name = edited.name;
    }
    if (!edited.pin.isEmpty()) {
        m_exam.pin = edited.pin;
    }
    if (m_exam.essay && edited.instructions && !edited.instructions->isEmpty()) {
        m_exam.essay->instructions = *edited.instructions;
    }
    m_exam.duration = edited.duration;
    m_exam.startDate = edited.start;
    m_exam.objResult = edited.objResult;
    m_exam.latestTime = edited.latest;
    m_exam.shuffle = edited.shuffle;
    if (m_exam.essay) {
        m_exam.essay->duration = edited.essayDuration;
    }
    // Under the new name first; the old one goes once that is on disk. An unchanged name is one
    // put.
    writeUnawaited(m_examService.rename(oldName, m_exam.name, m_exam),
                   QStringLiteral("the edited settings of ") + m_exam.name,
                   "the store holds them at once, and the screen reads them from it");
    refresh();
    TimeIntegrityGuard::checkAndRedirect(this);
    return true;
}

void FinishExamLarge::previewObjective()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    const RouteTable::Built built =
        navigator->routes().build(Routes::preview, QVariant::fromValue(m_exam.questions));
    if (!built.page) {
        return;
    }
    DialogOptions options;
    options.widthFraction = 0.9;
    built.page->setMinimumHeight(std::max(480, int(navigator->height() * 0.85)));
    navigator->showDialog(built.page, options);
}

void FinishExamLarge::openEssay()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    if (m_exam.hasEssay) {
        navigator->replaceRouteNamed(this, Routes::createEssayQuestions,
                                     QVariant::fromValue(m_exam));
    } else {
        navigator->pushNamed(Routes::createEssay, QVariant::fromValue(m_exam));
    }
}

void FinishExamLarge::done()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    while (navigator->depth() > 1) {
        navigator->pop();
    }
    navigator->pushNamed(Routes::myTests);
}
