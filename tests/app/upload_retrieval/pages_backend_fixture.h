#pragma once

#include "../class_services/record_samples.h"
#include "../db_services/store_fixture.h"
#include "backend_test_env.h"
#include "ui_test_support.h"

#include "controls/auth_fields.h"
#include "controls/credentials_upload_form.h"
#include "controls/retrieval_form.h"
#include "routes.h"
#include "services/time_integrity_guard.h"
#include "supabase_service/assignment_operations.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/exam_operations.h"

#include "core/service_registry.h"
#include "ui/clipboard.h"
#include "ui/navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

inline const QString kPagesPassword = QStringLiteral("Secret-pass-123");

// The button under root called label (its object name or its text), or null.
inline QAbstractButton *buttonLabelled(QWidget *root, const QString &label)
{
    for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
        if (button->objectName() == label || button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

// Whether a card of the downloaded assignments under list shows that its submission was not
// sent. The cards are built anew at every rebuild; the old ones go on a later turn.
inline bool notSentShown(QWidget *list)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QList<QLabel *> labels = list->findChildren<QLabel *>(QStringLiteral("notSent"));
    return std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *label) {
        return label->isVisible() &&
               label->text() == QStringLiteral("Not sent yet: saved on this computer. Submit it "
                                               "again from its menu.");
    });
}

// The pages against the local server, over the stores of a signed-in user as sign-in opens
// them, under the application's routes.
class PagesBackend : public UserStoresTest
{
protected:
    void SetUp() override
    {
        TUNDRO_REQUIRE_BACKEND(env);
        m_env = env;
        m_pg = std::make_unique<PgAdmin>(m_env.pgConninfo);
        ASSERT_TRUE(m_pg->connected());
        UserStoresTest::SetUp();
        // The server judges start and due dates by its own clock: so does the device here.
        DateTime::setClockForTesting({});
        ServiceRegistry::instance().set<Clipboard>(QString::fromLatin1(Clipboard::serviceName),
                                                   std::make_shared<FakeClipboard>());
        m_navigator.resize(1000, 750);
        m_navigator.setRoutes(appRoutes());
        m_navigator.setRoot(new QWidget);
        m_navigator.show();
    }
    void TearDown() override
    {
        setAppBackendClient(nullptr);
        TimeIntegrityGuard::resetForTesting();
        ServiceRegistry::instance().remove(QString::fromLatin1(Clipboard::serviceName));
        UserStoresTest::TearDown();
    }

    // Signs a new account of this role in, with its stores open and its profile set.
    QString becomeUser(const QString &role, const QString &name = QStringLiteral("Ada Obi"))
    {
        const QString email = uniqueEmail(role);
        const QString id = createConfirmedAccount(*m_pg, email, kPagesPassword, {{"role", role}});
        createProfileRow(*m_pg, id, email, name, QStringLiteral("S-9"));
        m_client = makeClient(m_env.url, m_env.anonKey);
        EXPECT_TRUE(QCoro::waitFor(m_client->signInWithPassword(email, kPagesPassword)));
        setAppBackendClient(m_client.get());
        const OpenBoxesResult opened =
            signIn(id, QVariantMap{{QStringLiteral("user_name"), name},
                                   {QStringLiteral("role"), role},
                                   {QStringLiteral("student_id"), QStringLiteral("S-9")}});
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return id;
    }

    template<class T> Store *store(UserStore which)
    {
        return m_local->lookup<T>(currentStoreName(which));
    }

    // A made exam of the signed-in teacher, starting tomorrow.
    Exam madeExam(const QString &name = QStringLiteral("Physics"))
    {
        Exam exam = Samples::exam();
        exam.name = name;
        exam.id.reset();
        exam.accessKey.clear();
        exam.accessPassword.clear();
        exam.type = QStringLiteral("madebyuser");
        exam.startDate = DateTime::now().addSecs(86400);
        exam.latestTime = exam.startDate.addSecs(3600);
        EXPECT_TRUE(
            QCoro::waitFor(store<Exam>(UserStore::Exams)->put(name, StoreValue::fromRecord(exam))));
        return exam;
    }

    // Published by a new teacher under fresh credentials; the student signs in afterwards.
    template<class Item, class Upload> AccessCredentials publish(Item item, Upload upload)
    {
        becomeUser(QStringLiteral("teacher"));
        const AccessCredentials credentials = AccessCredentials::draw().value();
        item.accessKey = credentials.accessKey;
        item.accessPassword = credentials.accessPassword;
        const auto uploaded = QCoro::waitFor(upload(item));
        EXPECT_TRUE(uploaded.success) << uploaded.message.toStdString();
        return credentials;
    }
    AccessCredentials publishExam()
    {
        Exam exam = Samples::exam();
        exam.id.reset();
        exam.startDate = DateTime::now().addSecs(86400);
        exam.latestTime = exam.startDate.addSecs(3600);
        return publish(exam, uploadExam);
    }
    AccessCredentials publishAssignment(const Assignment &made)
    {
        return publish(made, uploadAssignment);
    }
    static Assignment madeAssignment()
    {
        Assignment assignment = Samples::essayAssignment();
        assignment.id.reset();
        assignment.accessKey.reset();
        assignment.accessPassword.reset();
        assignment.dueDate = DateTime::now().addSecs(86400);
        return assignment;
    }

    template<class Page> Page *push(Page *page)
    {
        m_navigator.push(page);
        QCoreApplication::processEvents();
        return page;
    }

    // Presses the upload button and confirms (the exam page asks the server about exams of the
    // same name before it asks); returns once the upload has started (a quick one may have
    // ended already: the form uploaded, a snack bar shown, or the page closed).
    void uploadAndConfirm(CredentialsUploadForm *form)
    {
        const QPointer<CredentialsUploadForm> watched(form);
        const qsizetype snacksBefore = m_snacks.messages().size();
        form->uploadButton()->click();
        ASSERT_TRUE(processUntil(
            [this] {
                return m_navigator.currentWidget()->objectName() == QStringLiteral("confirmDialog");
            },
            20000));
        QWidget *dialog = m_navigator.currentWidget();
        dialog->findChild<QAbstractButton *>(QStringLiteral("confirm"))->click();
        ASSERT_TRUE(processUntil([&] {
            return !watched || watched->isUploading() || watched->isUploaded() ||
                   m_snacks.messages().size() > snacksBefore;
        }));
    }

    // Types into the retrieval form, presses its button and waits for the outcome.
    void retrieve(QWidget *page, RetrievalForm *form, const QString &key, const QString &password)
    {
        QPointer<QWidget> watched(page);
        form->keyField()->lineEdit()->setText(key);
        form->passwordField()->lineEdit()->setText(password);
        form->button()->click();
        ASSERT_TRUE(processUntil(
            [&] { return !watched || !Navigator::isOpen(watched) || !form->isBusy(); }, 20000));
        QCoreApplication::processEvents();
    }

    BackendTestEnv m_env;
    std::unique_ptr<PgAdmin> m_pg;
    std::unique_ptr<HttpBackendClient> m_client;
    SnackCapture m_snacks;
    Navigator m_navigator;
};
