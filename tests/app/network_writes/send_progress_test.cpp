// What the screens that wait on a long send show of its progress: the exam page's busy layer
// while its submission goes out, and the upload form while an upload goes out; each only for
// its own send.

#include "../class_services/record_samples.h"
#include "ui_test_support.h"

#include "controls/credentials_upload_form.h"
#include "large_screens/taking_tests/busy_layer.h"
#include "routes.h"
#include "supabase_service/send_progress.h"

#include "ui/navigator.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

using namespace Qt::Literals::StringLiterals;

void report(const QString &item, qint64 sent, qint64 total)
{
    Q_EMIT SendProgress::instance().progressed(item, sent, total);
}

TEST(SendProgressText, SaysHowMuchOfHowMuchHasGone)
{
    EXPECT_EQ(SendProgress::text(3'200'000, 10'100'000), u"Sending: 3.2 of 10.1 MB"_s);
    EXPECT_EQ(SendProgress::text(0, 10'100'000), u"Sending: 0.0 of 10.1 MB"_s);
    EXPECT_EQ(SendProgress::text(10'100'000, 10'100'000), u"Sending: 10.1 of 10.1 MB"_s);
}

TEST(BusyLayerProgress, FillsForItsExamsSendAndRunsAgainAfter)
{
    QWidget page;
    page.resize(600, 400);
    page.show();
    auto *layer = new BusyLayer(&page, 0.5);
    layer->followSend(u"exam-1"_s);
    auto *bar = layer->findChild<QProgressBar *>();
    ASSERT_NE(bar, nullptr);

    // Not busy: nothing is told.
    report(u"exam-1"_s, 1'000'000, 10'000'000);
    EXPECT_TRUE(layer->progressText().isEmpty());

    layer->setBusy(true);
    report(u"exam-2"_s, 5'000'000, 10'000'000);
    EXPECT_TRUE(layer->progressText().isEmpty()) << "another exam's send";
    EXPECT_EQ(bar->maximum(), 0) << "running while nothing has gone";
    report(u"exam-1"_s, 3'200'000, 10'100'000);
    EXPECT_EQ(layer->progressText(), u"Sending: 3.2 of 10.1 MB"_s);
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 316);
    // Filling, its groove shows what is left; running, the chunk alone moves.
    EXPECT_EQ(bar->property("spinner").toString(), u"filling"_s);

    layer->setBusy(false);
    layer->setBusy(true);
    EXPECT_TRUE(layer->progressText().isEmpty());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(bar->property("spinner").toString(), u"onFill"_s);
}

// The form tells the progress of the upload it runs (by its access key), and stops telling it
// once the upload has ended.
TEST(UploadFormProgress, TellsItsOwnUploadWhileItRuns)
{
    Navigator navigator;
    navigator.resize(1000, 750);
    navigator.setRoutes(appRoutes());
    navigator.setRoot(new QWidget);
    navigator.show();
    const AccessCredentials codes{u"KEY12345"_s, u"PASS123456"_s};
    auto *form = new CredentialsUploadForm(codes, u"Upload Exam"_s);
    navigator.push(form);
    QCoreApplication::processEvents();

    QStringList told;
    const auto upload = [&](const AccessCredentials &) -> QCoro::Task<OperationResult<>> {
        report(u"OTHERKEY"_s, 1'000'000, 2'000'000);
        told << form->progressText();
        report(codes.accessKey, 1'500'000, 3'000'000);
        told << form->progressText();
        co_return OperationResult<>::ok(u"Exam uploaded successfully"_s);
    };
    QCoro::Task<bool> running = form->runUpload(upload);
    ASSERT_TRUE(processUntil(
        [&] { return navigator.currentWidget()->objectName() == u"confirmDialog"_s; }));
    navigator.currentWidget()->findChild<QAbstractButton *>(u"confirm"_s)->click();
    EXPECT_TRUE(QCoro::waitFor(std::move(running)));
    EXPECT_EQ(told, (QStringList{QString(), u"Sending: 1.5 of 3.0 MB"_s}));
    EXPECT_TRUE(form->progressText().isEmpty()) << "the upload has ended";
}

} // namespace
