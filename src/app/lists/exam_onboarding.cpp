/*
 * Builds the pre-exam checklist dialog and opens the macOS settings panes its buttons point to.
 * Both show functions put the same widget on the navigator: one in start mode with the caller's
 * clock, the other in information mode with a fixed time. The constructor makes an entry per
 * checklist item and keeps its box pointer, which canProceed reads when the close button is
 * pressed in start mode. A settings button goes through openSettings, which awaits
 * openSettingsPane and shows a snack bar when no process was started.
 */
#include "lists/exam_onboarding.h"

#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "lists/card_parts.h"

#include "core/service_registry.h"
#include "process/process_runner.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixed texts of one item and the pane its button opens. The title also becomes the object
// name of the item's check box, so rewording it renames the box.
struct ChecklistItem
{
    QString title;
    QString how;
    QString why;
    SettingsPane pane;
};

// Built on the first call and shared from then on, so the returned reference stays valid. The
// array's size is itemCount: a fourth item does not compile until that constant grows, while a
// missing one would compile as an entry with empty texts that opens the Notifications pane.
const std::array<ChecklistItem, ExamOnboardingContent::itemCount> &checklistItems()
{
    static const std::array<ChecklistItem, ExamOnboardingContent::itemCount> items{{
        {u"Turn on Do Not Disturb"_s, u"Click \"Open Settings\" to enable Do Not Disturb mode."_s,
         u"Helps avoid distractions from notifications. To stop accidental blur events."_s,
         SettingsPane::Notifications},
        {u"Charge your laptop fully"_s, u"Ensure your laptop is plugged into power and charging."_s,
         u"Avoid interruptions due to low battery and accident blur events."_s,
         SettingsPane::Battery},
        {u"Enable Power Saving Mode"_s, u"Click \"Open Settings\" to enable Low Power Mode."_s,
         u"Reduces power usage and improves battery longevity during the exam."_s,
         SettingsPane::Battery},
    }};
    return items;
}

// An item of the checklist, open at first: its heading (with the box in start mode) toggles its
// body.
class ChecklistEntry final : public QFrame
{
public:
    ChecklistEntry(const ChecklistItem &item, bool startMode, QWidget *parent)
        : QFrame(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 4, 8, 4);
        auto *heading = new QHBoxLayout;
        auto *toggle = new QPushButton(item.title, this);
        toggle->setFlat(true);
        toggle->setFont(appFont(15, QFont::Bold));
        toggle->setCursor(Qt::PointingHandCursor);
        heading->addWidget(toggle, 1, Qt::AlignLeft);
        // The box sits in the heading rather than the body, so it can still be ticked while the
        // body is folded away. Without start mode the pointer stays null.
        if (startMode) {
            box = new QCheckBox(this);
            box->setObjectName(item.title);
            heading->addWidget(box);
        }
        column->addLayout(heading);

        auto *body = new QWidget(this);
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(8, 0, 0, 0);
        auto *lines = new QHBoxLayout;
        lines->addWidget(plainLabel(u"How: "_s + item.how, 13, QFont::Normal, true), 1);
        lines->addWidget(plainLabel(u"Why: "_s + item.why, 13, QFont::Normal, true), 1);
        bodyColumn->addLayout(lines);
        settings = new QPushButton(u"Open Settings"_s, body);
        settings->setObjectName(u"Open Settings"_s);
        settings->setCursor(Qt::PointingHandCursor);
        bodyColumn->addWidget(settings, 0, Qt::AlignLeft);
        column->addWidget(body);
        // isHidden tells whether the body itself was hidden, whereas isVisible would also be false
        // when a parent is not shown. The first click therefore hides the body and the second
        // shows it.
        connect(toggle, &QPushButton::clicked, body,
                [body] { body->setVisible(body->isHidden()); });
    }

    QCheckBox *box = nullptr;
    QPushButton *settings = nullptr;
};

} // namespace

// The platform is settled when the code is built. The runner is left empty, which makes
// openSettingsPane take the one from the service registry.
SettingsLauncher SettingsLauncher::system()
{
    SettingsLauncher launcher;
#ifdef Q_OS_MACOS
    launcher.macOS = true;
#endif
    return launcher;
}

QString settingsPaneAddress(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::Notifications:
        return u"x-apple.systempreferences:com.apple.preference.notifications"_s;
    case SettingsPane::Battery:
        return u"x-apple.systempreferences:com.apple.preference.battery"_s;
    }
    // Reached only by a value outside the enumeration. Without a default case the compiler can
    // warn when a new pane has no address here.
    return QString();
}

// Both parameters are taken by value because the coroutine outlives the call that began it. The
// result tells whether the process started, not how it ended: an `open` that starts and then fails
// still gives true.
QCoro::Task<bool> openSettingsPane(SettingsPane pane, SettingsLauncher launcher)
{
    if (!launcher.macOS) {
        co_return false;
    }
    // The shared pointer lives in the coroutine's frame, which keeps the runner alive until the
    // awaited run has finished.
    const std::shared_ptr<ProcessRunner> runner =
        launcher.runner ? launcher.runner()
                        : ServiceRegistry::instance().get<ProcessRunner>(
                              QString::fromLatin1(ProcessRunner::serviceName));
    if (!runner) {
        co_return false;
    }
    auto ran = runner->run(u"/usr/bin/open"_s, {settingsPaneAddress(pane)});
    const ProcessResult result = co_await std::move(ran);
    co_return result.started;
}

ExamOnboardingContent::ExamOnboardingContent(DateTime reference, bool startMode, LocalClock now,
                                             SettingsLauncher launcher, QWidget *parent)
    : QWidget(parent)
    , m_reference(reference)
    , m_startMode(startMode)
    , m_now(std::move(now))
    , m_launcher(std::move(launcher))
{
    setObjectName(u"examOnboarding"_s);
    applyDialogFrame(this);
    // The size does not follow the content; the items scroll between the intro and the close
    // button instead.
    setFixedSize(720, 560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    auto *intro = plainLabel(u"It is strongly advised to do the following before the exam starts. "
                             "They are all for your benefit"_s,
                             16, QFont::Bold, true);
    intro->setAlignment(Qt::AlignCenter);
    column->addWidget(intro);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *items = new QWidget;
    auto *itemColumn = new QVBoxLayout(items);
    const auto &all = checklistItems();
    for (int i = 0; i < itemCount; ++i) {
        auto *entry = new ChecklistEntry(all.at(size_t(i)), startMode, items);
        // In information mode this stores null, which checkBox hands out and canProceed has to
        // expect.
        m_boxes.at(size_t(i)) = entry->box;
        m_settings.at(size_t(i)) = entry->settings;
        const SettingsPane pane = all.at(size_t(i)).pane;
        // The task returned by openSettings is dropped on purpose of the connection: a QCoro task
        // starts at once and runs on without its handle. The pane is captured by value, since the
        // loop variable is gone by the time of a click.
        connect(entry->settings, &QPushButton::clicked, this, [this, pane] { openSettings(pane); });
        itemColumn->addWidget(entry);
    }
    itemColumn->addStretch(1);
    setSeeThroughWidget(scroll, items);
    column->addWidget(scroll, 1);

    m_close = new QPushButton(startMode ? u"Next"_s : u"Done"_s, this);
    m_close->setObjectName(m_close->text());
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QPushButton::clicked, this, &ExamOnboardingContent::pressClose);
    column->addWidget(m_close, 0, Qt::AlignRight);
}

bool ExamOnboardingContent::canProceed() const
{
    // A null box counts as unticked, so in information mode the answer is false whatever the time.
    for (QCheckBox *box : m_boxes) {
        if (!box || !box->isChecked()) {
            return false;
        }
    }
    // The clock is read anew on each call, so a dialog left open can pass later without being
    // rebuilt. With a start of 09:00:00, a clock at exactly 09:00:00 still gives false and the
    // next later instant gives true.
    return m_now() > m_reference;
}

void ExamOnboardingContent::pressClose()
{
    // The mode is tested first because canProceed is false without boxes; asking it alone would
    // keep "Done" from closing the tips.
    if (m_startMode && !canProceed()) {
        SnackBarHelper::showSnackBar(this, u"Tick all Boxes First"_s);
        return;
    }
    closeDialog(this, true);
}

QCoro::Task<> ExamOnboardingContent::openSettings(SettingsPane pane)
{
    // The dialog may be closed and deleted while the process is being started. After the await,
    // self has to be tested before anything touches this, and isOpen then leaves out a dialog that
    // still exists but has been closed.
    QPointer<ExamOnboardingContent> self(this);
    auto opening = openSettingsPane(pane, m_launcher);
    const bool opened = co_await std::move(opening);
    if (!opened && self && Navigator::isOpen(this)) {
        SnackBarHelper::showSnackBar(
            this, u"Could not open settings automatically. Please open manually."_s);
    }
}

QCoro::Task<> showExamOnboardingDialog(QWidget *context, DateTime start, LocalClock now,
                                       SettingsLauncher launcher)
{
    // A null context is caught here too, and the task then completes without showing a dialog.
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        co_return;
    }
    DialogOptions options;
    // A click beside the dialog must not close it, as that would go round the test in pressClose.
    options.barrierDismissible = false;
    auto shown = navigator->showDialog(
        new ExamOnboardingContent(start, true, std::move(now), std::move(launcher)), options);
    // The dialog's result is not passed on. Completion alone does not tell a caller whether the
    // checklist was passed or no navigator was found.
    co_await std::move(shown);
}

void showExamTipsDialog(QWidget *context, DateTime time, SettingsLauncher launcher)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        return;
    }
    DialogOptions options;
    options.barrierDismissible = false;
    // The clock just repeats the reference time. It is never strictly later than itself, which
    // does no harm because pressClose skips canProceed in this mode.
    navigator->showDialog(new ExamOnboardingContent(
                              time, false, [time] { return time; }, std::move(launcher)),
                          options);
}
