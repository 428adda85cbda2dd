#include "large_screens/creating_tests/finish_summary.h"

#include "controls/app_bar.h"
#include "controls/app_font.h"
#include "controls/custom_text_field.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/form_rows.h"
#include "large_screens/creating_tests/authoring_dialogs.h"
#include "services/time_integrity_guard.h"

#include "ui/navigator.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

FinishPage buildFinishPage(QWidget *screen, const QString &title, std::function<void()> back)
{
    QVBoxLayout *page = makePageColumn(screen, true);
    AppBar *bar = makeStatusAppBar(title, screen);
    bar->setBackAction(std::move(back));
    page->addWidget(bar);
    const FormBody body = addScrollingBody(page, screen);
    FinishPage parts;
    parts.summaryBox = makeBorderedBox(QStringLiteral("summaryBox"), body.content);
    parts.accessBox = makeBorderedBox(QStringLiteral("accessBox"), body.content);
    parts.buttons = new QWidget(body.content);
    new QHBoxLayout(parts.buttons);
    body.column->addWidget(parts.summaryBox, 0, Qt::AlignHCenter);
    body.column->addWidget(parts.accessBox, 0, Qt::AlignHCenter);
    body.column->addWidget(parts.buttons, 0, Qt::AlignHCenter);
    body.column->addStretch(1);
    return parts;
}

namespace {

// The widest a note of the summary is shown on one line.
constexpr int kLongestNoteLine = 720;

// A note in italics across box, on one line: the box grows to hold it (a wrapped label is
// squeezed by the rows; showSummaryRows wraps one too long for a line).
QLabel *addNote(QWidget *box, const QString &text)
{
    auto *shown = new QLabel(text, box);
    shown->setTextFormat(Qt::PlainText);
    QFont italic = appFont(15);
    italic.setItalic(true);
    shown->setFont(italic);
    box->layout()->addWidget(shown);
    return shown;
}

} // namespace

void showSummaryRows(QWidget *box, const QList<std::pair<QString, QString>> &rows)
{
    clearBoxRows(box);
    QList<QLabel *> notes;
    int rowsWidth = 0;
    for (const auto &[label, value] : rows) {
        if (label.isEmpty()) {
            notes.append(addNote(box, value));
            continue;
        }
        auto *shown = new QLabel(value);
        shown->setTextFormat(Qt::PlainText);
        shown->setFont(appFont(16, QFont::Bold));
        shown->setObjectName(label);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QWidget *row = makeInfoRow(label, shown, box);
        rowsWidth = std::max(rowsWidth, row->sizeHint().width());
        box->layout()->addWidget(row);
    }
    // A note longer than a line of the page (an exam too large names the questions that make
    // it so) wraps at the rows' width, or at that line's, rather than widening the box past the
    // window; it is given the height of its lines, which the box would not give a wrapped label.
    const int wrapWidth = std::max(rowsWidth, kLongestNoteLine);
    for (QLabel *note : std::as_const(notes)) {
        if (QFontMetrics(note->font()).horizontalAdvance(note->text()) <= wrapWidth) {
            continue;
        }
        note->setWordWrap(true);
        note->setFixedWidth(wrapWidth);
        note->setFixedHeight(note->heightForWidth(wrapWidth));
    }
}

QString accessLineText(const QString &caption, const QString &value, bool hidden,
                       const QString &missing)
{
    return caption + (value.isEmpty() ? missing : maskedText(value, hidden));
}

void showAccessLines(QWidget *box, const QList<AccessLine> &lines, std::function<void()> redraw,
                     const QString &note)
{
    clearBoxRows(box);
    for (const AccessLine &line : lines) {
        addAccessLine(box, line.name, line.text, line.hidden, redraw);
    }
    if (!note.isEmpty()) {
        addNote(box, note)->setObjectName(QStringLiteral("accessNote"));
    }
}

void settleFinishScreen(QWidget *screen, std::function<void()> back)
{
    routeBackTo(screen, std::move(back));
    QTimer::singleShot(0, screen, [screen] {
        if (screen->isVisible() && Navigator::isOpen(screen)) {
            TimeIntegrityGuard::checkAndRedirect(screen);
        }
    });
}

QTextDocument *keptNameDocument(QTextDocument *&document, QObject *owner, const QString &text)
{
    if (!document) {
        document = new QTextDocument(owner);
        document->setPlainText(text);
    }
    return document;
}

EditDialogBody makeEditDialogBody(QTextDocument *nameDocument, const QString &label,
                                  const QString &name)
{
    EditDialogBody parts;
    parts.body = new QWidget;
    parts.column = new QVBoxLayout(parts.body);
    parts.column->setContentsMargins(0, 0, 0, 0);
    parts.column->setSpacing(8);
    parts.name = new CustomTextField(nameDocument, false, {}, label, parts.body);
    parts.name->setObjectName(name);
    parts.name->setSingleLine(true);
    parts.column->addWidget(parts.name);
    return parts;
}

QCoro::Task<> showEditDialog(QWidget *context, QWidget *body, EditDialogFrame frame,
                             std::function<void(QWidget *dialog)> save)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        delete body;
        co_return;
    }
    auto *close = new QPushButton(frame.closeText);
    close->setObjectName(frame.closeName);
    auto *saveButton = new QPushButton(QStringLiteral("Save"));
    saveButton->setObjectName(frame.saveName);
    QWidget *dialog = makeDialogCard(QString(), body, {close, saveButton}, frame.dialogName);
    QObject::connect(close, &QPushButton::clicked, dialog,
                     [dialog] { closeDialog(dialog, false); });
    QObject::connect(saveButton, &QPushButton::clicked, dialog,
                     [dialog, save = std::move(save)] { save(dialog); });
    DialogOptions options;
    // A click outside keeps it open; Escape closes it as "Close" does.
    options.barrierDismissible = false;
    options.escapeDismissible = true;
    options.widthFraction = frame.widthFraction;
    co_await navigator->showDialog(dialog, options);
}
