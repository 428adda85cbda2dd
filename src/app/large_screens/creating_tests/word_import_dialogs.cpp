#include "large_screens/creating_tests/word_import_dialogs.h"

#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/busy_overlay.h"
#include "controls/dialog_card.h"
#include "controls/form_rows.h"
#include "controls/keyboard_focus.h"
#include "controls/see_through_scroll.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "large_screens/creating_tests/authoring_records.h"
#include "large_screens/creating_tests/authoring_texts.h"

#include "core/service_registry.h"
#include "files/file_dialogs.h"
#include "ui/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAuthoring, "tundro.authoring")

namespace {

// A scrolling column for a dialog's content.
QScrollArea *scrolling(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setSeeThroughWidget(scroll, content);
    scroll->setMinimumHeight(std::min(420, content->sizeHint().height() + 8));
    const QList<QWidget *> inside = content->findChildren<QWidget *>();
    if (std::none_of(inside.begin(), inside.end(),
                     [](const QWidget *w) { return w->focusPolicy() & Qt::TabFocus; })) {
        // Text alone: no control inside to scroll to, so the area is a Tab stop of its own,
        // whose keys scroll it down to the last line.
        scroll->setFocusPolicy(Qt::StrongFocus);
        markFocusRing(scroll);
    }
    return scroll;
}

// Where a dialog of closeOrImport opens: on its text, to be read first (the guides), or on its
// buttons, "Import" unless it is blocked (the previews).
enum class OpensOn { Text, Button };

// content (scrolling) in a half-wide dialog named name with "Close" and "Import" (disabled while
// blocked): true when "Import" closed it.
QCoro::Task<bool> closeOrImport(Navigator *navigator, QString title, QWidget *content, QString name,
                                OpensOn opensOn, bool blocked = false)
{
    QPushButton *close = makeDialogButton(QStringLiteral("Close"), QStringLiteral("close"));
    QPushButton *import = makeDialogButton(QStringLiteral("Import"), QStringLiteral("import"));
    import->setEnabled(!blocked);
    QWidget *dialog = makeDialogCard(title, scrolling(content), {close, import}, name);
    if (opensOn == OpensOn::Button) {
        // The keyboard starts on a button that shows it holds the focus: Enter imports, Tab goes
        // on to "Close" and the text.
        (blocked ? close : import)->setFocus();
    }
    QObject::connect(close, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    QObject::connect(import, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, true); });
    DialogOptions options;
    options.widthFraction = 0.5;
    const QVariant chosen = co_await navigator->showDialog(dialog, options);
    co_return chosen.toBool();
}

} // namespace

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
    for (const GuideLine &line : guide) {
        if (line.before == GuideLine::Before::Divider) {
            auto *divider = new QFrame(content);
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        } else if (line.before == GuideLine::Before::Gap) {
            column->addSpacing(12);
        }
        QLabel *label = wrappedPlainLabel(
            line.text, appFont(line.heading ? 16 : 14, line.heading ? QFont::Bold : QFont::Normal),
            content);
        column->addWidget(label);
    }
    column->addStretch(1);
    QCoro::Task<bool> shown =
        closeOrImport(navigator, title, content, QStringLiteral("docxTips"), OpensOn::Text);
    const bool import = co_await std::move(shown);
    co_return import;
}

QCoro::Task<> tipsThenImport(QWidget *context, QString title, QList<GuideLine> guide,
                             std::function<QCoro::Task<>()> import)
{
    const QPointer<QWidget> self(context);
    QCoro::Task<bool> tips = showDocxTips(context, std::move(title), std::move(guide));
    const bool chosen = co_await std::move(tips);
    if (self && chosen) {
        QCoro::Task<> importing = import();
        co_await std::move(importing);
    }
}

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
    request.readContent = true;
    const FileDialogResult result = co_await dialogs->openFile(request);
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
    tint.setAlphaF(0.12f);
    box->setStyleSheet(QStringLiteral("#issueBox { background: %1; border: 1px solid %2;"
                                      " border-radius: %3px; }")
                           .arg(tint.name(QColor::HexArgb), color.name())
                           .arg(Radius::medium));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    if (!heading.isEmpty()) {
        column->addWidget(wrappedPlainLabel(heading, appFont(14, QFont::Bold), box));
    }
    for (const QString &line : lines) {
        column->addWidget(wrappedPlainLabel(line, appFont(14), box));
    }
    return box;
}

QString issueLine(const ParsedQuestionIssue &issue)
{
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
    column->addWidget(
        wrappedPlainLabel(QStringLiteral("Questions parsed: ") + QString::number(parsed),
                          appFont(16, QFont::DemiBold), content));
    return column;
}

// Shows content with "Close" and "Import" (disabled when blocked); true on "Import".
QCoro::Task<bool> showImportPreview(QWidget *context, QString title, QWidget *content, bool blocked)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        delete content;
        co_return false;
    }
    QCoro::Task<bool> shown = closeOrImport(
        navigator, title, content, QStringLiteral("importPreview"), OpensOn::Button, blocked);
    const bool import = co_await std::move(shown);
    co_return import && !blocked;
}

QCoro::Task<std::optional<QList<EssayQuestion>>>
importEssayQuestions(QWidget *context, QString previewTitle, std::function<bool()> stopped)
{
    const QPointer<QWidget> self(context);
    QCoro::Task<std::optional<QByteArray>> chosen = chooseDocx(context);
    const std::optional<QByteArray> bytes = co_await std::move(chosen);
    if (!self || !bytes || stopped()) {
        co_return std::nullopt;
    }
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
    QCoro::Task<bool> previewed =
        showEssayImportPreview(self, parsed.result(), std::move(previewTitle));
    const bool import = co_await std::move(previewed);
    if (!self || !import) {
        co_return std::nullopt;
    }
    co_return essayQuestionsOf(parsed.result());
}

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
