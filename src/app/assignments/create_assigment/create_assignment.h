#pragma once

#include "class_services/assignment_records.h"
#include "class_services/record_time.h"
#include "import/docx_outcome.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class CustomTextField;
class DbAssignmentService;
class PickerRow;
class QLabel;
class QPushButton;
class QTextDocument;

// The objective questions of a Word import, as an assignment takes them: answers outside A to D
// are "F", option E is dropped, and a question whose option E has text adds a blocking issue.
struct ObjectiveImport
{
    QList<ObjAssignmentQuestion> questions;
    // One "unsupported_option_e" issue per question whose option E is not blank.
    QList<ParsedQuestionIssue> extraIssues;
    // The parser's blocking flag, or an extra issue.
    bool blocked = false;
};
ObjectiveImport convertObjectiveImport(const ParsedExamResult &parsed);

// "This name already exists for an Assignment"
extern const QString assignmentNameTakenText;
// Whether another made assignment has name (trimmed, ignoring letter case) as its name or the key
// it is stored under; the entry stored under ownKey, when given, is the assignment itself.
bool isAssignmentNameTaken(const DbAssignmentService &service, const QString &name,
                           const QString &ownKey = {});

// The Word importers the set-up screen parses with; tests give their own results.
struct AssignmentParsers
{
    std::function<DocxOutcome<ParsedEssayResult>(const QByteArray &)> essay;
    std::function<DocxOutcome<ParsedExamResult>(const QByteArray &)> objective;

    static AssignmentParsers wordImporters();
};

// The page "CREATE ASSIGNMENT": the kind of work, its name, instruction and due date, then a new
// assignment with one blank question (Create, or Save in the preview) or with the questions of a
// Word document. The new assignment goes into the made-assignments store under its trimmed name
// and its question editor takes this page's place (the preview's editor takes the dialog's place,
// so this page stays beneath it). An existing assignment is never replaced. Leaving asks first.
class CreateAssignment final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateAssignment)

public:
    explicit CreateAssignment(QWidget *parent = nullptr);
    // now: the local clock the due date starts from.
    CreateAssignment(LocalClock now, AssignmentParsers parsers, QWidget *parent = nullptr);
    ~CreateAssignment() override;

    static inline const QString essayType = QStringLiteral("essay");
    static inline const QString objectiveType = QStringLiteral("objective");

    // "3:05 PM, Tuesday, May 6, 2031": the time in the system's form, then the date.
    static QString dueDateText(const DateTime &due);
    // The name check of Create on the text as typed: none when it may be stored.
    std::optional<QString> nameProblem(const QString &typed) const;

    // ---- operations ----
    void setType(const QString &type);
    // Builds, stores and opens the new assignment (nothing when the name is refused).
    QCoro::Task<> create();
    // The "Preview Assignment" dialog with its Save and Close.
    QCoro::Task<> preview();
    // The date picker, then the time picker.
    QCoro::Task<> selectDate();
    // The formatting tips, then the import of the current type.
    QCoro::Task<> importFromWord();
    // The leave confirmation.
    QCoro::Task<> warning();

    // ---- state, for tests ----
    const QString &type() const { return m_type; }
    const DateTime &dueDate() const { return m_dueDate; }
    CustomTextField *nameField() const { return m_nameField; }
    CustomTextField *instructionField() const { return m_instructionField; }
    QString shownDueDate() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Assignment newAssignment() const;
    // Stores assignment under its name, then puts its editor in place of the route showing
    // place. False (with errorPrefix and the error in a snack bar) when it could not be stored.
    QCoro::Task<bool> storeAndOpen(Assignment assignment, const QWidget *place,
                                   QString errorPrefix);
    QCoro::Task<> saveFromPreview(QWidget *dialog);
    // The first steps of both imports: the name, then the file and its parse; none when the
    // import stops (a file that cannot be read says why).
    template<typename Result>
    QCoro::Task<std::optional<Result>>
    chooseAndParse(std::function<DocxOutcome<Result>(const QByteArray &)> parser);
    // After an import's preview: whether what it parsed may be stored now (imported, nothing
    // under way, the page open and the name still free).
    bool mayStoreImport(bool import);
    QCoro::Task<> importEssay();
    QCoro::Task<> importObjective();
    void showError(const QString &message);
    void refresh();

    LocalClock m_now;
    AssignmentParsers m_parsers;
    std::unique_ptr<DbAssignmentService> m_service;
    QTextDocument *m_nameController = nullptr;
    QTextDocument *m_instructionController = nullptr;
    DateTime m_dueDate;
    QString m_type = essayType;
    // A store write and the opening of an editor are under way: nothing else starts.
    bool m_busy = false;

    CustomTextField *m_nameField = nullptr;
    CustomTextField *m_instructionField = nullptr;
    QPushButton *m_essayChip = nullptr;
    QPushButton *m_objectiveChip = nullptr;
    PickerRow *m_dueDateRow = nullptr;
    QWidget *m_importEssay = nullptr;
    QWidget *m_importObjective = nullptr;
};
