/*
 * Configures the generic uploaded-records list for practices. One kind value carries the texts,
 * the fetch coroutine, the search rule, the menu and the removal wording, and the constructor
 * hands it to the base class, which runs the screen from it. The list calls back into the
 * functions set here with the records that the fetch delivered.
 */
#include "practices/uploaded_practices_page.h"

#include "assignments/create_assigment/create_assignment.h"
#include "constants/colors.h"
#include "lists/list_state.h"
#include "routes.h"
#include "supabase_service/assignment_operations.h"

#include "ui/navigator.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using Page = UploadedList<Assignment>;

// The user's practices in the backend's order; a failure gives the operation's message.
QCoro::Task<UploadedLoad<Assignment>> fetchPractices()
{
    auto fetching = fetchMyUploadedPractices();
    OperationResult<QList<Assignment>> fetched = co_await std::move(fetching);
    UploadedLoad<Assignment> load;
    // Success alone is not enough: a result without data takes the error branch too, so records
    // are filled only from a list that is there.
    if (fetched.success && fetched.data) {
        load.records = std::move(*fetched.data);
    } else {
        load.error = fetched.message;
    }
    co_return load;
}

// A read-only view of the practice as fetched.
const UploadedReview<Assignment> practiceView{
    QString(), [](Navigator &navigator, const Assignment &practice) {
        // The route receives the record inside a QVariant, which holds its own copy.
        navigator.pushNamed(Routes::previewObjAssignment, QVariant::fromValue(practice));
        return QString();
    }};

UploadedKind<Assignment> uploadedPracticesKind()
{
    UploadedKind<Assignment> kind;
    kind.title = u"UPLOADED PRACTICES"_s;
    kind.searchHint = u"Search uploaded practices by name..."_s;
    kind.fetch = fetchPractices;
    kind.table = u"practice_assignments"_s;

    kind.emptyLine = u"No practices uploaded yet"_s;
    kind.emptyDetail = u"Create an objective assignment, finish it, then use \"Upload as "
                       "Practice\" to generate an access key and password."_s;
    kind.emptyButton = u"Create Assignment"_s;
    kind.create = [](Navigator &navigator, QWidget *) {
        navigator.push(new CreateAssignment);
    };
    kind.noResultsPrefix = u"No practices found for "_s;

    // The status argument is ignored: a match depends on the name and two fixed words alone.
    kind.matches = [](const Assignment &practice, const QString &query, UploadedStatus) {
        return UploadedPracticesPage::practiceMatchesSearch(practice, query);
    };
    kind.subtitle = [](const Assignment &, UploadedStatus) {
        return u"Objective • Practice"_s;
    };
    kind.upcomingColor = Colors::secondary;

    // Shared by the tap on a row and the first menu entry, so the two cannot come to open
    // different views.
    const auto view = [](Page &page, const Assignment &practice) {
        page.review(practice, practiceView);
    };
    kind.tap = view;
    kind.menu = {
        {u"View Practice"_s, {}, view},
        {u"View Access Info"_s, {}, &Page::viewAccessInfo},
        {u"Remove from Upload"_s, {}, &Page::removeFromUpload},
    };
    // A practice whose key or password is not set still gets both rows, with an empty text as the
    // value.
    kind.accessRows = [](const Assignment &practice) {
        return QList<std::pair<QString, QString>>{
            {u"Access Key"_s, practice.accessKey.value_or(QString())},
            {u"Access Password"_s, practice.accessPassword.value_or(QString())}};
    };
    // Students' copies stay on their machines.
    kind.removal.question = u"Are you sure you want to remove this practice from upload?"_s;
    kind.removal.removed = u"Practice removed from upload"_s;
    return kind;
}

} // namespace

// Delegates with the timers of the real screen; the other constructor lets the caller supply its
// own.
UploadedPracticesPage::UploadedPracticesPage(QWidget *parent)
    : UploadedPracticesPage(qtScreenTimers(), parent)
{}

UploadedPracticesPage::UploadedPracticesPage(ScreenTimerFactory timers, QWidget *parent)
    : UploadedList(uploadedPracticesKind(), localNow, std::move(timers), parent)
{}

UploadedPracticesPage::~UploadedPracticesPage() = default;

bool UploadedPracticesPage::practiceMatchesSearch(const Assignment &practice, const QString &query)
{
    // The two fixed words make a query such as "object" find each practice, whatever its name.
    return matchesSearch(query, {practice.name, u"objective"_s, u"practice"_s});
}
