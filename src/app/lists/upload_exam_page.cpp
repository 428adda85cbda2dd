#include "lists/upload_exam_page.h"

#include "supabase_service/exam_operations.h"
#include "supabase_service/publish_operations.h"
#include "supabase_service/request_size.h"

#include "controls/app_bar.h"
#include "controls/credentials_upload_form.h"
#include "controls/form_page.h"
#include "controls/top_bar_status.h"
#include "utils/time_extensions.h"

#include "class_services/record_error.h"
#include "class_services/record_time.h"
#include "lists/uploaded_list_parts.h"

#include "core/date_format.h"
#include "ui/navigator.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcUploadExam, "tundro.lists.upload_exam")

namespace {

using namespace std::chrono_literals;

constexpr auto namesakeLimit = 10s;

// The starts of the signed-in teacher's uploaded exams named name that have not ended and are
// not revoked, earliest first, leaving out the one under accessKey (this very upload, should an
// earlier try of it have got there); empty when there are none or they could not be looked up.
QCoro::Task<QList<DateTime>> liveNamesakeStarts(QString name, QString accessKey)
{
    QCoro::Task<OwnRows> fetched = fetchOwnRows(
        QStringLiteral("exams"), QStringLiteral("start_date,duration,revoked,access_key"),
        QStringLiteral("start_date"), namesakeLimit, name);
    const OwnRows own = co_await std::move(fetched);
    if (!own.error.isEmpty()) {
        qCWarning(lcUploadExam) << "Looking for uploaded exams of the same name failed:"
                                << own.error;
        co_return {};
    }
    QList<DateTime> starts;
    const DateTime now = DateTime::now();
    for (const QVariantMap &row : own.rows) {
        if (row.value(QStringLiteral("access_key")).toString() == accessKey) {
            continue;
        }
        try {
            const DateTime start = RecordTime::localFromIso(row.value(QStringLiteral("start_date")),
                                                            QStringLiteral("start_date"));
            const qint64 minutes = row.value(QStringLiteral("duration")).toLongLong();
            if (!row.value(QStringLiteral("revoked")).toBool() &&
                start.addSecs(minutes * 60) > now) {
                starts.append(start);
            }
        } catch (const RecordError &error) {
            qCWarning(lcUploadExam) << "An uploaded exam could not be read:" << error.what();
        }
    }
    std::sort(starts.begin(), starts.end());
    co_return starts;
}

// What the teacher reads before confirming the upload of an exam named name under accessKey:
// empty unless another exam of that name is online already.
QCoro::Task<QString> namesakeCaution(QString name, QString accessKey)
{
    QCoro::Task<QList<DateTime>> looked = liveNamesakeStarts(name, accessKey);
    const QList<DateTime> starts = co_await std::move(looked);
    if (starts.isEmpty()) {
        co_return QString();
    }
    co_return QStringLiteral("An exam named \"%1\" is already online (it starts %2). Uploading "
                             "this one publishes a second exam under new codes.")
        .arg(name, DateFormat::format(starts.first(), u"MMM d, y h:mm a"));
}

} // namespace

UploadExamPage::UploadExamPage(Exam exam, QWidget *parent)
    : QWidget(parent)
    , m_exam(std::move(exam))
{
    auto *bar = new AppBar(QStringLiteral("Upload Exam"));
    bar->setTitleCentered(true);
    // An upload that was on its way when the program last ended goes again under its codes: it
    // may be online under them already, and then it is not published a second time.
    const std::optional<AccessCredentials> codes =
        uploadUnderWay(m_exam)
            ? std::optional(AccessCredentials{m_exam.accessKey, m_exam.accessPassword})
            : AccessCredentials::draw();
    m_form = new CredentialsUploadForm(codes, QStringLiteral("Upload Exam"));
    bar->addAction(m_form->copyAllButton());
    bar->addAction(new TopBarStatus(bar));
    placeFormPage(this, bar, m_form);

    m_form->setCopyAllText([](const AccessCredentials &c) -> QString {
        return c.accessKey + QLatin1Char('\n') + c.accessPassword;
    });
    // Told before an upload is tried: past what the backend takes it would be refused.
    const ExamSize size = examRequestSize(m_exam);
    m_tooLarge = size.isTooLarge();
    if (m_exam.revoked) {
        m_form->setBanner(QStringLiteral("This exam has been revoked."));
    } else if (m_tooLarge) {
        m_form->setBanner(examTooLargeText(size));
    }
    // The key and password let students download the exam; the exam PIN starts it.
    m_form->setNote(validUntilNote(ExamTimeExtensions::startLocal(m_exam)) + QLatin1Char('\n') +
                    ExamPassword::startNote() + QLatin1Char('\n') + QStringLiteral("Size: ") +
                    examSizeText(size));
    connect(m_form, &CredentialsUploadForm::uploadRequested, this, [this] { uploadExam(); });
    m_form->setDisabledWhen([this] { return isDisabled(); });
}

bool UploadExamPage::isDisabled() const
{
    return m_exam.revoked || m_tooLarge || ExamTimeExtensions::startLocal(m_exam) < DateTime::now();
}

QCoro::Task<> UploadExamPage::uploadExam()
{
    QPointer<UploadExamPage> self(this);
    // An exam of this name that is online already (uploaded before, then restored from the
    // recycle bin, or made again) would stand beside this one: the teacher is told first.
    const auto caution = [name = m_exam.name,
                          key = m_form->credentials().value_or(AccessCredentials{}).accessKey] {
        return namesakeCaution(name, key);
    };
    QCoro::Task<bool> upload = m_form->runUpload(
        [this](const AccessCredentials &c) {
            m_exam.accessKey = c.accessKey;
            m_exam.accessPassword = c.accessPassword;
            // Online, it leaves My Exams for the recycle bin, also when this page is gone by then.
            return publishExam(m_exam);
        },
        caution);
    const bool uploaded = co_await std::move(upload);
    // Something failed on this computer: the page stays, with the codes and what went wrong.
    if (!self || !uploaded || !m_form->warningText().isEmpty()) {
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}
