#include "lists/takentests.h"

#include "class_services/record_kinds.h"
#include "constants/colors.h"
#include "controls/app_font.h"
#include "controls/dialog_card.h"
#include "controls/empty_state_page.h"
#include "controls/snack_bar_helper.h"
#include "controls/theme.h"
#include "db_services/db_services.h"
#include "large_screens/review_and_preview/review_essay_list_page.h"
#include "lists/card_parts.h"
#include "lists/expandable_cards.h"
#include "lists/list_toolkit.h"
#include "marking/view_marked_essay_list.h"
#include "routes.h"
#include "services/attempt_keeper.h"
#include "supabase_service/backend_access.h"
#include "supabase_service/error_mapper.h"
#include "utils/time_extensions.h"

#include "backend/backend_client.h"
#include "backend/query.h"
#include "core/date_format.h"
#include "core/number_format.h"
#include "ui/navigator.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

Q_LOGGING_CATEGORY(lcTakenExams, "tundro.lists.taken_exams")

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kTitle = u"TAKEN EXAMS"_s;
constexpr std::chrono::seconds kLookupTimeout{20};

bool hasEssayAnswers(const TakenExam &exam)
{
    return exam.essayAnswers && !exam.essayAnswers->answers.isEmpty();
}

QString longDate(const DateTime &t)
{
    return DateFormat::format(t.toLocal(), u"EEEE, MMMM d, y h:mm a");
}

} // namespace

Takentests::Takentests(QWidget *parent)
    : Takentests(TakentestsSetup{}, parent)
{}

Takentests::Takentests(TakentestsSetup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup))
{
    m_scaffold =
        ListScaffold::fillPage(this,
                               {.title = kTitle,
                                .searchHint = u"Search by exam name, student, or score..."_s,
                                .timers = m_setup.timers},
                               [this] { rebuild(); });
    using Mode = ListTopBar::Mode;
    m_scaffold->topBar()->addMenuAction(Mode::Browsing, IconKind::Sort, u"Sort"_s,
                                        {{u"Sort by Date"_s,
                                          [this] {
                                              setSortKey(SortKey::Date);
                                          }},
                                         {u"Sort by Score"_s, [this] {
                                              setSortKey(SortKey::Score);
                                          }}});
    m_scaffold->enableSelection([this] { confirmAndBulkDelete(); });
    connect(m_scaffold, &ListScaffold::selectionUpdated, this, &Takentests::rebuild);
    m_cards = new ExpandableCardList(m_setup.timers);

    m_overlay = new BusyOverlay(this, m_scaffold);
    rebuild();
}

Takentests::~Takentests() = default;

Takentests::Counts Takentests::countsOf(const TakenExam &exam)
{
    Counts counts;
    for (const Answer &answer : exam.answers) {
        if (!isNormalEntry(answer.question.type)) {
            continue;
        }
        ++counts.total;
        if (answer.isanswered) {
            ++counts.attempted;
        }
    }
    counts.skipped = counts.total - counts.attempted;
    counts.percentage =
        counts.total == 0
            ? u"N/A"_s
            : NumberFormat::fixed(double(exam.score) / double(counts.total) * 100, 1) + u'%';
    return counts;
}

bool Takentests::isReleased(const TakenExam &exam, const DateTime &now)
{
    return now > TakenExamTimeExtensions::objResultLocal(exam);
}

QString Takentests::formatCountdown(const DateTime &release, const DateTime &now)
{
    const qint64 usecs = now.usecsTo(release);
    if (usecs / 1'000'000 <= 0) {
        return u"Available now"_s;
    }
    const qint64 hours = usecs / 3'600'000'000;
    if (hours >= 24) {
        const qint64 days = hours / 24;
        return u"Available in %1 day%2"_s.arg(days).arg(days == 1 ? u""_s : u"s"_s);
    }
    return u"Available in %1 hour%2"_s.arg(hours).arg(hours == 1 ? u""_s : u"s"_s);
}

bool Takentests::examMatchesSearch(const TakenExam &exam, const QString &query)
{
    return matchesSearch(query,
                         {exam.examName, exam.studentName, QString::number(exam.score),
                          DateFormat::format(exam.daytaken.toLocal(), u"EEE, MMM d, y h:mm a")});
}

void Takentests::setSortKey(SortKey key)
{
    m_sortKey = key;
    rebuild();
}

void Takentests::rebuild()
{
    // Each record with its key in the store (its exam id).
    QList<std::pair<QString, TakenExam>> all = DbTakenexamService().entries();
    if (all.isEmpty()) {
        m_listed.clear();
        m_scaffold->showEmpty([this] {
            return new EmptyStatePage(kTitle, u"No Exams Taken Yet"_s, u"Take Exam"_s, [this] {
                if (Navigator *navigator = Navigator::of(this)) {
                    navigator->replaceRouteNamed(this, Routes::downloadedTests);
                }
            });
        });
        return;
    }
    const QString &search = m_scaffold->searchText();
    all.removeIf([&search](const auto &entry) { return !examMatchesSearch(entry.second, search); });
    if (m_sortKey == SortKey::Date) {
        std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
            return a.second.daytaken > b.second.daytaken;
        });
    } else {
        std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
            return a.second.score > b.second.score;
        });
    }
    m_listed.clear();
    QStringList keys;
    QStringList selectable;
    for (const auto &[key, exam] : std::as_const(all)) {
        m_listed.append(exam);
        keys.append(key);
        if (exam.examId) {
            selectable.append(*exam.examId); // a record without an id is never selected
        }
    }
    if (m_listed.isEmpty()) {
        m_scaffold->showNoResults(noResultsLine(u"No taken exams found for "_s, search));
        return;
    }
    const DateTime now = m_setup.now();
    const QList<TakenExam> listed = m_listed;
    m_cards->setCards(keys, [this, listed, now](ExpandableCard *card, int index) {
        fillCard(card, listed.at(index), now);
    });
    m_scaffold->showWidget(m_cards, selectable);
}

void Takentests::fillCard(ExpandableCard *card, const TakenExam &exam, const DateTime &now)
{
    const bool released = isReleased(exam, now);
    const QColor color = released ? Colors::secondary : Colors::accent;
    const QString id = exam.examId.value_or(QString());

    auto *chip =
        plainLabel(released ? u"Score: "_s + QString::number(exam.score)
                            : formatCountdown(TakenExamTimeExtensions::objResultLocal(exam), now),
                   12, QFont::Bold);
    chip->setObjectName(u"chip"_s);
    setTone(chip, released ? Tone::Secondary : Tone::Accent);
    chip->setContentsMargins(8, 2, 8, 2);
    const auto menu = [this, exam, id, released] {
        QList<std::pair<QString, std::function<void()>>> entries{
            {released ? u"Review Answers"_s : u"Review Locked"_s, [this, exam] {
                 menuChosen(exam, MenuEntry::Review);
             }}};
        if (exam.essayAnswers) {
            const bool loading = m_loading && m_loadingId == id;
            entries.append({loading ? u"Loading..."_s : u"View Essay Feedback"_s, [this, exam] {
                                menuChosen(exam, MenuEntry::EssayFeedback);
                            }});
        }
        entries.append({u"Delete Record"_s, [this, exam] {
                            menuChosen(exam, MenuEntry::Delete);
                        }});
        return cardMenuButton(u"Exam menu"_s, u"examMenu"_s, entries, this);
    };
    // A record without an id is never selected.
    card->setHeader(cardHeader(
        m_scaffold, {.key = id,
                     .selectable = exam.examId.has_value(),
                     .badge = circleBadge(released ? IconKind::CheckCircle : IconKind::Lock, color),
                     .title = exam.examName,
                     .titleTooltip = false,
                     .subtitle = {plainLabel(exam.studentName, 13), chip},
                     .menu = menu}));
    card->setOnLongPress([this, exam] {
        if (!m_scaffold->selection().isSelecting() && exam.examId) {
            m_scaffold->setSelecting(true);
            m_scaffold->toggleSelected(*exam.examId);
        }
    });
    card->setBody([this, exam, now] { return buildBody(exam, now); });
}

QWidget *Takentests::buildBody(const TakenExam &exam, const DateTime &now)
{
    const bool released = isReleased(exam, now);
    const QColor color = released ? Colors::secondary : Colors::accent;
    const DateTime release = TakenExamTimeExtensions::objResultLocal(exam);
    const Counts counts = countsOf(exam);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);

    QList<std::pair<QString, QString>> status{
        {u"Status"_s, released ? u"Results Available"_s : u"Results Pending"_s},
        {u"Date Taken"_s, longDate(exam.daytaken)},
        {u"Results Available"_s, longDate(release)}};
    if (!released) {
        status.append({u"Time Until Results"_s, formatCountdown(release, now)});
    }
    column->addWidget(labelValueSection(u"Exam Status"_s, status, color));
    QList<std::pair<QString, QString>> objective{
        {u"Total Questions"_s, QString::number(counts.total)},
        {u"Questions Attempted"_s, QString::number(counts.attempted)},
        {u"Questions Skipped"_s, QString::number(counts.skipped)}};
    if (released) {
        objective.append({u"Score Achieved"_s, u"%1 / %2"_s.arg(exam.score).arg(counts.total)});
        objective.append({u"Percentage"_s, counts.percentage});
    }
    column->addWidget(labelValueSection(u"Objective Questions"_s, objective, Colors::secondary));
    if (exam.essayAnswers) {
        column->addWidget(labelValueSection(
            u"Essay Questions"_s,
            {{u"Essay Questions"_s, QString::number(exam.essayAnswers->answers.size())},
             {u"Feedback Status"_s,
              released ? u"Available for Review"_s : u"Pending Result Release"_s}},
            Colors::accent));
    }

    auto *buttons = new QHBoxLayout;
    QString reviewLabel = u"Review Locked"_s;
    if (released) {
        const bool objectiveAnswers = !exam.answers.isEmpty();
        reviewLabel = objectiveAnswers && hasEssayAnswers(exam) ? u"Review Answers"_s
                      : hasEssayAnswers(exam)                   ? u"Review Essay"_s
                                                                : u"Review Objective"_s;
    }
    auto *review = new QPushButton(reviewLabel, body);
    review->setObjectName(u"review"_s);
    review->setEnabled(released);
    setFilledButtonLook(review, color);
    connect(review, &QPushButton::clicked, this, [this, exam] { handleReviewNavigation(exam); });
    buttons->addWidget(review);
    if (exam.essayAnswers) {
        const bool loading = m_loading && m_loadingId == exam.examId.value_or(QString());
        auto *feedback = new QPushButton(loading ? u"Loading..."_s : u"Essay Feedback"_s, body);
        feedback->setObjectName(u"essayFeedback"_s);
        feedback->setEnabled(released && !loading);
        // Outlined on white: its caption never takes the colour of a fill behind it.
        setOutlinedButtonLook(feedback, color);
        connect(feedback, &QPushButton::clicked, this, [this, exam] { startFeedback(exam); });
        buttons->addWidget(feedback);
    }
    column->addLayout(buttons);
    return body;
}

void Takentests::menuChosen(const TakenExam &exam, MenuEntry entry)
{
    const DateTime now = m_setup.now();
    const bool released = isReleased(exam, now);
    if (entry == MenuEntry::Review) {
        if (released) {
            handleReviewNavigation(exam);
        } else {
            SnackBarHelper::showSnackBar(
                this, u"Result cannot be viewed yet. Available from "_s +
                          DateFormat::format(TakenExamTimeExtensions::objResultLocal(exam),
                                             u"EEEE, MMMM d, y"));
        }
    } else if (entry == MenuEntry::EssayFeedback) {
        if (!released) {
            SnackBarHelper::showSnackBar(this, u"Essay feedback unlocks with objective result"_s);
        } else if (!m_loading) {
            startFeedback(exam);
        }
    } else if (entry == MenuEntry::Delete) {
        deleteExam(exam);
    }
}

void Takentests::openPage(QWidget *page)
{
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->push(page);
    } else {
        delete page;
    }
}

QCoro::Task<> Takentests::handleReviewNavigation(TakenExam exam)
{
    const bool objective = !exam.answers.isEmpty();
    const bool essay = hasEssayAnswers(exam);
    QPointer<Takentests> self(this);
    if (objective && essay) {
        auto asked = askChoice(this, u"Choose what to review"_s,
                               u"This exam contains both objective and essay sections."_s,
                               {u"Review Objective"_s, u"Review Essay"_s}, true);
        const std::optional<int> choice = co_await std::move(asked);
        if (!self || !choice) {
            co_return;
        }
        if (*choice == 1) {
            openPage(new ReviewEssayListPage(exam.essayAnswers->answers));
            co_return;
        }
    } else if (essay) {
        openPage(new ReviewEssayListPage(exam.essayAnswers->answers));
        co_return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        navigator->pushNamed(Routes::reviewTest, QVariant::fromValue(exam.answers));
    }
}

QCoro::Task<> Takentests::startFeedback(TakenExam exam)
{
    BackendClient *client = appBackendClient();
    const std::optional<AuthUser> user = client ? client->currentUser() : std::nullopt;
    if (!user) {
        SnackBarHelper::showSnackBar(this, u"No user logged in"_s);
        co_return;
    }
    auto pushed = push(exam.examId.value_or(QString()), user->id);
    co_await std::move(pushed);
}

void Takentests::setLoading(bool loading, const QString &examId)
{
    m_loading = loading;
    m_loadingId = loading ? examId : QString();
    m_overlay->setActive(loading);
    rebuild();
}

QCoro::Task<> Takentests::push(QString examId, QString userId)
{
    QPointer<Takentests> self(this);
    setLoading(true, examId);
    try {
        BackendClient *client = appBackendClient();
        const auto row = [&](const QString &column) {
            // The server's view of the own row: the marking only once it is released.
            return Query::from(u"visible_submissions"_s)
                .select(column)
                .eq(u"exam_id"_s, examId)
                .eq(u"submitted_by"_s, userId)
                .maybeSingle()
                .timeout(kLookupTimeout);
        };
        // Why the server could not say whether there is a marking; empty when it answered.
        QString unreachable;
        // Whether the teacher has released the marking.
        bool marked = false;
        {
            auto asked = client->execute(row(u"essay_is_marked"_s));
            const QueryResult result = co_await std::move(asked);
            if (!self) {
                co_return;
            }
            if (!result.ok()) {
                unreachable = mapSupabaseError(result.error(), u"Something went wrong"_s);
            } else {
                const QJsonValue data = result.valueOrThrow().data;
                marked = data.isObject() && data.toObject().value(u"essay_is_marked"_s).toBool();
            }
        }
        // The marking itself.
        std::optional<MarkedEssay> essay;
        {
            auto asked = client->execute(row(u"marked_essay"_s));
            const QueryResult result = co_await std::move(asked);
            if (!self) {
                co_return;
            }
            if (!result.ok() && unreachable.isEmpty()) {
                unreachable = mapSupabaseError(result.error(), u"Something went wrong"_s);
            }
            const QJsonValue column =
                result.ok() && result.valueOrThrow().data.isObject()
                    ? result.valueOrThrow().data.toObject().value(u"marked_essay"_s)
                    : QJsonValue();
            try {
                if (column.isObject()) {
                    essay = MarkedEssay::fromMap(column.toObject().toVariantMap());
                }
            } catch (const std::exception &error) {
                qCWarning(lcTakenExams) << "A marked essay could not be read:" << error.what();
            }
            if (!essay && unreachable.isEmpty()) {
                SnackBarHelper::showSnackBar(this, u"Something went wrong"_s);
            }
        }
        if (!unreachable.isEmpty()) {
            // Not knowing is not the same as not marked.
            SnackBarHelper::showSnackBar(this,
                                         u"Could not check the essay feedback: "_s + unreachable);
        } else if (marked && essay) {
            openPage(m_setup.makeMarkedEssayViewer ? m_setup.makeMarkedEssayViewer(*essay)
                                                   : new ViewMarkedEssayList(*essay));
        } else {
            SnackBarHelper::showSnackBar(this, u"Essay not marked yet"_s);
        }
    } catch (const std::exception &error) {
        qCWarning(lcTakenExams) << "Essay feedback lookup failed:" << error.what();
        if (self) {
            SnackBarHelper::showSnackBar(this, u"An error occurred"_s);
        }
    }
    if (self) {
        setLoading(false);
    }
}

QCoro::Task<> Takentests::deleteExam(TakenExam exam)
{
    QPointer<Takentests> self(this);
    auto asked = askYesNo(this, QString(), u"Are you sure you want to delete this exam?"_s);
    const bool yes = co_await std::move(asked);
    if (!self || !yes || !exam.examId) {
        co_return;
    }
    auto removing = AttemptKeeper::instance().forgetTaken({*exam.examId});
    rebuild();
    const StoreResult removed = co_await std::move(removing);
    if (self && !removed) {
        rebuild();
    }
}

QCoro::Task<> Takentests::confirmAndBulkDelete()
{
    QPointer<Takentests> self(this);
    auto asked = confirmSelection(this, m_scaffold, u"Delete selected records?"_s,
                                  u"This will remove %1 taken exam record(s) from this device."_s);
    const std::optional<QStringList> ids = co_await std::move(asked);
    if (!self || !ids) {
        co_return;
    }
    auto removing = AttemptKeeper::instance().forgetTaken(*ids);
    finishBulkAction(this, m_scaffold, u"Deleted %1 record(s)"_s.arg(ids->size()));
    const StoreResult removed = co_await std::move(removing);
    if (self && !removed) {
        rebuild();
    }
}
