#include "assignments/assignment_lists/retrieve_ass.h"

#include "constants/user_stats.h"
#include "controls/app_bar.h"
#include "controls/form_page.h"
#include "controls/retrieval_form.h"
#include "controls/snack_bar_helper.h"
#include "controls/top_bar_status.h"
#include "services/assignment_keeper.h"
#include "supabase_service/assignment_operations.h"

#include "ui/navigator.h"

#include <QPointer>

RetrieveAss::RetrieveAss(QWidget *parent)
    : QWidget(parent)
{
    auto *bar = new AppBar(QStringLiteral("DOWNLOAD ASSIGNMENT"));
    bar->setTitleCentered(true);
    bar->setBackAction([this] {
        if (Navigator *navigator = Navigator::of(this)) {
            navigator->removeRoute(this);
        }
    });
    bar->addAction(new TopBarStatus(bar));
    m_form = new RetrievalForm({QStringLiteral("Enter assignment key"), IconKind::Key, false,
                                QStringLiteral("Download assignment")});
    placeFormPage(this, bar, m_form);
    connect(m_form, &RetrievalForm::submitted, this, [this] { retrieveAssignment(); });
}

AnsweredAssignment RetrieveAss::convert(const Assignment &assignment)
{
    const UserStats &user = currentUserStats();
    AnsweredAssignment sheet;
    sheet.name = assignment.name;
    sheet.essayAnswers = convertAns(assignment.essayQuestions);
    sheet.submittedAt = std::nullopt;
    sheet.studentId = user.studentId;
    sheet.assignmentId = assignment.id.value_or(QString());
    sheet.instruction = assignment.instruction;
    // A fetched assignment always has its due date: the server hands out none without one.
    sheet.dueDate = assignment.dueDate.value_or(DateTime());
    sheet.studentName = user.userName;
    sheet.type = assignment.type;
    sheet.objectiveAnswers = convertObjAns(assignment.objectiveQuestions);
    return sheet;
}

std::optional<QList<AnsweredAssignmentQuestion>>
RetrieveAss::convertAns(const std::optional<QList<AssignmentQuestion>> &questions)
{
    if (!questions || questions->isEmpty()) {
        return std::nullopt;
    }
    QList<AnsweredAssignmentQuestion> answers;
    for (const AssignmentQuestion &question : *questions) {
        answers.append(AnsweredAssignmentQuestion{question, QString(), false, {}, std::nullopt});
    }
    return answers;
}

std::optional<QList<ObjAnsweredAssignmentQuestion>>
RetrieveAss::convertObjAns(const std::optional<QList<ObjAssignmentQuestion>> &questions)
{
    if (!questions || questions->isEmpty()) {
        return std::nullopt;
    }
    QList<ObjAnsweredAssignmentQuestion> answers;
    for (const ObjAssignmentQuestion &question : *questions) {
        answers.append(ObjAnsweredAssignmentQuestion{question, QString(), false, {}});
    }
    return answers;
}

QCoro::Task<> RetrieveAss::retrieveAssignment()
{
    if (!m_form->start()) {
        co_return;
    }
    const QString key = m_form->key();
    const QString password = m_form->password();

    QPointer<RetrieveAss> self(this);
    const OperationResult<Assignment> fetched = co_await fetchAssignmentByAccessKey(key, password);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!fetched.success || !fetched.data) {
        m_form->refuse(retrievalFailureText(fetched.message));
        co_return;
    }
    const Assignment &assignment = *fetched.data;
    if (assignment.accessPassword.value_or(QString()) != password) {
        m_form->refuse(QStringLiteral("❌ Invalid password"));
        co_return;
    }
    const QString id = assignment.id.value_or(QString());
    AssignmentKeeper keeper;
    if (keeper.holds(id)) {
        m_form->refuse(QStringLiteral("❌ Already have assignment"));
        co_return;
    }
    // Announced only once the answer sheet is safely on this device.
    QCoro::Task<StoreResult> write = keeper.keepRetrieved(id, convert(assignment));
    const StoreResult written = co_await std::move(write);
    if (!self || !Navigator::isOpen(this)) {
        co_return;
    }
    if (!written) {
        m_form->refuse(QStringLiteral("❌ Could not save the assignment on this device."));
        co_return;
    }
    SnackBarHelper::showSnackBar(this, QStringLiteral("✅ assignment downloaded successfully"));
    Navigator::of(this)->removeRoute(this);
}
