#pragma once

// What the crash test and its typist (essay_typist, a process of its own) share: the student and
// the items answered, the stores of a student's folder opened as a sign-in opens them, and the
// typing planned from a seed.

#include "class_services/assignment_records.h"
#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "constants/store_paths.h"
#include "constants/user_stats.h"
#include "db_services/app_local_store.h"
#include "db_services/store_key.h"
#include "db_services/store_notices.h"
#include "db_services/user_profile.h"

#include "core/service_registry.h"
#include "credentials/credential_store_fake.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <memory>
#include <random>

namespace typing {

using namespace std::chrono_literals;

inline const QString kStudent = QStringLiteral("student-7");
inline const QString kExamId = QStringLiteral("exam-1");
inline const QString kAssignmentId = QStringLiteral("assignment-1");

// A key every so often, and now and then a pause longer than the editor's quiet period.
inline constexpr std::chrono::milliseconds kKeyInterval{30};
inline constexpr std::chrono::milliseconds kPause{3500};

// The text typed, in order, and after which of its characters the typist pauses.
struct Plan
{
    QString text;
    QList<int> pauseAfter;
};

// Lower-case words and spaces only: nothing that live formatting turns into something else.
inline Plan plan(quint32 seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> length(2, 9);
    std::uniform_int_distribution<int> percent(0, 99);
    Plan planned;
    while (planned.text.size() < 600) {
        const int letters = length(random);
        for (int i = 0; i < letters; ++i) {
            planned.text += QChar(u'a' + letter(random));
        }
        planned.text += u' ';
        if (percent(random) < 12) {
            planned.pauseAfter << int(planned.text.size());
        }
    }
    return planned;
}

// One question, as its editor shows it.
inline QString questionDocument()
{
    const QJsonArray ops{
        QJsonObject{{QStringLiteral("insert"), QStringLiteral("Why do leaves change colour?\n")}}};
    return QString::fromUtf8(QJsonDocument(ops).toJson(QJsonDocument::Compact));
}

// The essay-only attempt of kExamId as it begins.
inline TakenExam examAttempt()
{
    EssayQuestion question;
    question.question = questionDocument();
    question.score = 10;
    question.iscomplete = true;
    AnsweredEssayquestion answer;
    answer.essayquestion = question;
    AnsweredEssayService essay;
    essay.name = QStringLiteral("Biology Essay");
    essay.answers = {answer};
    essay.duration = 30;
    TakenExam attempt;
    attempt.examName = QStringLiteral("Biology");
    attempt.examId = kExamId;
    attempt.studentId = QStringLiteral("S-7");
    attempt.studentName = QStringLiteral("Ada Obi");
    attempt.essayAnswers = essay;
    return attempt;
}

// The answer sheet of kAssignmentId as retrieved.
inline AnsweredAssignment assignmentSheet()
{
    AssignmentQuestion question;
    question.question = questionDocument();
    question.marksAvailable = 10;
    question.iscomplete = true;
    AnsweredAssignmentQuestion answer;
    answer.assignmentQuestion = question;
    AnsweredAssignment sheet;
    sheet.name = QStringLiteral("Autumn essay");
    sheet.assignmentId = kAssignmentId;
    sheet.type = QStringLiteral("essay");
    sheet.essayAnswers = QList<AnsweredAssignmentQuestion>{answer};
    return sheet;
}

// The application's record store over folder, with the student's stores (kStudent's unless
// another account is named) opened as a sign-in opens them, the store key coming from the
// credential store. Replaces whatever was set up before.
class StudentStores
{
public:
    StudentStores(const QString &folder, const QByteArray &key, const QString &student = kStudent)
    {
        close();
        resetHiddenstorepathForTests();
        setHiddenstorepath(folder);
        QDir().mkpath(folder);
        auto credentials = std::make_shared<FakeCredentialStore>();
        QCoro::waitFor(credentials->write(QString::fromUtf16(storeKeyService),
                                          QString::fromUtf16(storeKeyAccount), key));
        ServiceRegistry::instance().set<CredentialStore>(
            QString::fromLatin1(CredentialStore::serviceName), credentials);
        m_local = std::make_unique<LocalStore>(folder);
        m_ok = registerRecordAdapters(m_local->registry()).ok();
        setAppLocalStore(m_local.get());
        m_ok = m_ok && QCoro::waitFor(setProfile(std::nullopt, student)).ok();
    }
    ~StudentStores() { close(); }
    Q_DISABLE_COPY_MOVE(StudentStores)

    bool ok() const { return m_ok; }

private:
    void close()
    {
        setAppLocalStore(nullptr);
        m_local.reset();
        ServiceRegistry::instance().remove(QString::fromLatin1(CredentialStore::serviceName));
        resetStoreKeyForTests();
        resetHiddenstorepathForTests();
        setCurrentUserStats(UserStats{});
    }

    std::unique_ptr<LocalStore> m_local;
    bool m_ok = false;
};

} // namespace typing
