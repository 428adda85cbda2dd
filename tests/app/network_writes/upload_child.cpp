// A teacher's application that publishes one exam and is killed on the way: it signs in, keeps
// the exam among the made exams of its store folder and publishes it as Upload does, through
// the fault proxy of the test that started it. The test kills it (SIGKILL) once the server has
// stored the exam and before its answer arrives.
//
//   upload_child URL ANON_KEY EMAIL PASSWORD USER_ID DIR EXAM_NAME ACCESS_KEY ACCESS_PASSWORD
//
// Prints "publishing" once the upload is on its way; should it ever end, its message.

#include "../class_services/record_samples.h"

#include "class_services/record_adapters.h"
#include "db_services/app_local_store.h"
#include "local_store/local_store.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/publish_operations.h"
#include "supabase_service/user_stores.h"

#include "backend/http_backend_client.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 10) {
        std::fprintf(stderr, "upload_child: bad arguments\n");
        return 2;
    }
    BackendClientOptions options;
    options.url = QUrl(args.at(1));
    options.anonKey = args.at(2);
    options.autoRefresh = false;
    HttpBackendClient client(std::move(options));
    setAppBackendClient(&client);
    if (!QCoro::waitFor(client.signInWithPassword(args.at(3), args.at(4)))) {
        std::fprintf(stderr, "upload_child: cannot sign in\n");
        return 2;
    }
    const QString userId = args.at(5);
    LocalStore local(args.at(6));
    if (!registerRecordAdapters(local.registry())) {
        return 2;
    }
    setAppLocalStore(&local);

    Exam exam = Samples::exam();
    exam.name = args.at(7);
    exam.id.reset();
    exam.type = u"madebyuser"_s;
    exam.startDate = DateTime::now().addSecs(86400);
    exam.latestTime = exam.startDate.addSecs(3600);
    AccountStores stores(userId);
    Store *made = QCoro::waitFor(stores.open<Exam>(UserStore::Exams));
    if (!QCoro::waitFor(made->put(exam.name, StoreValue::fromRecord(exam)))) {
        return 2;
    }
    exam.accessKey = args.at(8);
    exam.accessPassword = args.at(9);
    std::printf("publishing\n");
    std::fflush(stdout);
    const OperationResult<> result = QCoro::waitFor(publishExam(exam));
    std::printf("%s\n", qPrintable(result.message));
    return 0;
}
