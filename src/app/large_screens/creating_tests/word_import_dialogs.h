#pragma once

// Importing questions from a Word document: the formatting guides shown before, the choice of
// the file, and the previews of what was read, with its problems, before it is taken.

#include "class_services/exam_records.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QColor;
class QVBoxLayout;
class QWidget;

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
// while blocked), opening with the focus on "Import" (on "Close" while blocked): true when
// "Import" closed it.
QCoro::Task<bool> showImportPreview(QWidget *context, QString title, QWidget *content,
                                    bool blocked);
