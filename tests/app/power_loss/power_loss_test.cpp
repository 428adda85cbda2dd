// A power cut at any moment of the store's work leaves every write that the store acknowledged
// readable, and nothing damaged in its place.
//
// Each case runs the in-progress store as an exam runs it (attempts in two parts, encrypted) on a
// folder whose every file operation is recorded (file_trace.h), beside the moment each write was
// acknowledged. At every moment of the recording, the states a power cut may leave under the
// strict reading of fsync(2) are built (power_cut.h), opened with the real store, and checked:
// every acknowledged write reads back whole (or a later write of its key that was already made),
// and no key holds a value that was never written.
//
// TUNDRO_POWER_LOSS_DEPTH=deep is the longer run by hand: longer cases, every unflushed write cut
// every 512 bytes, every mix of up to ten unflushed blocks (200 drawn mixes of more), both sizes
// of a file. It builds thousands of states and takes a minute or more.

#include "../class_services/record_samples.h"
#include "file_trace.h"
#include "power_cut.h"

#include "class_services/record_adapters.h"
#include "class_services/taken_exam.h"
#include "constants/store_names.h"
#include "local_store/local_store.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

bool deep()
{
    return qEnvironmentVariable("TUNDRO_POWER_LOSS_DEPTH") == QLatin1String("deep");
}

PowerCut::Depth depth()
{
    PowerCut::Depth d;
    if (deep()) {
        d.cuts = {0.01, 0.25, 0.5, 0.75, 0.99};
        d.cutEveryWrite = true;
        d.cutStep = 512;
        d.everyMixUpTo = 10;
        d.drawnMixes = 200;
        d.bothSizes = true;
        d.combinations = 2000;
    }
    return d;
}

// How many autosaves each step of a case makes one after another, and how many attempts it
// starts together (their exam content makes writes of a few 4 KB blocks each).
int saves()
{
    return deep() ? 24 : 2;
}

int attemptsTogether()
{
    return deep() ? 8 : 2;
}

QString storeName()
{
    return userStoreName(UserStore::PendingFullSubmissions, QStringLiteral("user-1"));
}

StoreCipher cipher(char fill = 'k')
{
    return *StoreCipher::fromKey(QByteArray(StoreCipher::keySize, fill));
}

// A fully made attempt as the in-progress store keeps it, in two parts: its exam content (with a
// picture that spans a few 4 KB blocks), and the answers and state of its version-th autosave.
TakenExam attempt(const QString &examId, int version)
{
    TakenExam a = Samples::takenExam();
    a.examId = examId;
    QByteArray picture(9000, Qt::Uninitialized);
    for (qsizetype b = 0; b < picture.size(); ++b) {
        picture[b] = char(b * 31 % 251);
    }
    a.answers[0].question.image = picture;
    a.answers[1].useranswer = QString(QChar(u'A' + version % 5));
    a.answers[1].isanswered = true;
    a.score = version;
    return a;
}

QCoro::Task<bool> acknowledge(QCoro::Task<StoreResult> write, int number)
{
    const StoreResult result = co_await write;
    if (result.ok()) {
        FileTrace::acknowledged(number);
    }
    co_return result.ok();
}

// A write of the case: a key and its new value, or its deletion.
struct Write
{
    QString key;
    std::optional<TakenExam> value;
    bool beforeRecording = false; // made and acknowledged before the recording began
};

// The application's record store over one folder, making numbered writes into the in-progress
// store and marking them in the recording.
class StoreRun
{
public:
    explicit StoreRun(QString directory)
        : m_directory(std::move(directory))
    {}

    const QString &directory() const { return m_directory; }
    const std::vector<Write> &writes() const { return m_writes; }

    // A new run of the application: a record store of its own opens the store.
    Store *open()
    {
        m_local = std::make_unique<LocalStore>(m_directory);
        EXPECT_TRUE(registerRecordAdapters(m_local->registry()).ok());
        const StoreOpenResult opened =
            QCoro::waitFor(m_local->open<TakenExam>(storeName(), cipher()));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        m_store = opened.store;
        return m_store;
    }

    void close()
    {
        m_store = nullptr;
        m_local.reset();
    }

    void save(const QString &examId, int version) { saveTogether({{examId, version}}); }

    // Autosaves made one after another before any of them is acknowledged.
    void saveTogether(const std::vector<std::pair<QString, int>> &autosaves)
    {
        ASSERT_NE(m_store, nullptr);
        std::vector<QCoro::Task<bool>> tasks;
        for (const auto &[examId, version] : autosaves) {
            TakenExam value = attempt(examId, version);
            const int number = note(Write{examId, value});
            tasks.push_back(
                acknowledge(m_store->put(examId, StoreValue::fromRecord(value)), number));
        }
        for (QCoro::Task<bool> &task : tasks) {
            EXPECT_TRUE(QCoro::waitFor(task));
        }
    }

    // saves() autosaves of an attempt, each acknowledged before the next.
    void autosave(const QString &examId, int firstVersion)
    {
        for (int v = firstVersion; v < firstVersion + saves(); ++v) {
            save(examId, v);
        }
    }

    // attemptsTogether() attempts from exam-<first> on, started at once, or autosaved again.
    void together(int first, int version)
    {
        std::vector<std::pair<QString, int>> autosaves;
        for (int e = first; e < first + attemptsTogether(); ++e) {
            autosaves.emplace_back(QStringLiteral("exam-%1").arg(e), version);
        }
        saveTogether(autosaves);
    }

    void remove(const QString &examId)
    {
        ASSERT_NE(m_store, nullptr);
        const int number = note(Write{examId, std::nullopt});
        QCoro::Task<bool> task = acknowledge(m_store->deleteKey(examId), number);
        EXPECT_TRUE(QCoro::waitFor(task));
    }

    // Until every queued write and the compaction under way are done.
    void settle() { EXPECT_TRUE(QCoro::waitFor(m_store->flush()).ok()); }

    // From now on, writes are marked in the recording; those made before count as acknowledged
    // from its start.
    void recording() { m_recording = true; }

private:
    int note(Write write)
    {
        write.beforeRecording = !m_recording;
        m_writes.push_back(std::move(write));
        const int number = int(m_writes.size()) - 1;
        FileTrace::issued(number);
        return number;
    }

    QString m_directory;
    std::unique_ptr<LocalStore> m_local;
    Store *m_store = nullptr;
    std::vector<Write> m_writes;
    bool m_recording = false;
};

struct Case
{
    const char *name;
    // What the folder holds before the recording begins (taken as on the disk).
    std::function<void(StoreRun &)> before;
    // The recorded run.
    std::function<void(StoreRun &)> during;
};

void nothing(StoreRun &) {}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

const Case cases[] = {
    {"NewStore", nothing,
     [](StoreRun &run) {
         // The first sign-in on the computer: no store folder yet.
         run.open();
         run.autosave(QStringLiteral("exam-1"), 1);
         run.together(2, 1);
         run.together(1, 20);
     }},
    {"MadeEmptyThenWrittenByTheNextRun", nothing,
     [](StoreRun &run) {
         // Signing in opens every store of the account; most stay empty until a later run.
         run.open();
         run.close();
         run.open();
         run.autosave(QStringLiteral("exam-1"), 1);
     }},
    {"AttemptsRewrittenAndDeleted",
     [](StoreRun &run) {
         run.open();
         run.save(QStringLiteral("exam-1"), 1);
         run.save(QStringLiteral("exam-1"), 2);
         run.close();
     },
     [](StoreRun &run) {
         run.open();
         run.autosave(QStringLiteral("exam-1"), 3);
         run.together(2, 1);
         run.together(1, 20);
         run.remove(QStringLiteral("exam-1"));
         run.autosave(QStringLiteral("exam-2"), 30);
     }},
    {"CompactionRename",
     [](StoreRun &run) {
         // Sixty autosaves replaced: the next one starts a compaction.
         run.open();
         run.save(QStringLiteral("exam-1"), 0);
         std::vector<std::pair<QString, int>> autosaves;
         for (int v = 1; v <= 60; ++v) {
             autosaves.emplace_back(QStringLiteral("exam-1"), v);
         }
         run.saveTogether(autosaves);
         run.close();
     },
     [](StoreRun &run) {
         Store *store = run.open();
         ASSERT_EQ(store->deletedEntryCount(), 60);
         // The copy takes long enough for autosaves to land beside it.
         store->setSlowCompactionForTesting(std::chrono::milliseconds(150));
         run.autosave(QStringLiteral("exam-1"), 61);
         run.settle();
         EXPECT_LT(store->deletedEntryCount(), 60); // compacted
         run.autosave(QStringLiteral("exam-1"), 80);
     }},
    {"SetAside",
     [](StoreRun &run) {
         // A store file written under another key: opening moves it aside and starts afresh.
         LocalStore other(run.directory());
         ASSERT_TRUE(registerRecordAdapters(other.registry()).ok());
         const StoreOpenResult opened =
             QCoro::waitFor(other.open<TakenExam>(storeName(), cipher('x')));
         ASSERT_TRUE(opened.ok());
         ASSERT_TRUE(QCoro::waitFor(opened.store->put(QStringLiteral("exam-9"),
                                                      StoreValue::fromRecord(
                                                          attempt(QStringLiteral("exam-9"), 1))))
                         .ok());
     },
     [](StoreRun &run) {
         Store *store = run.open();
         ASSERT_TRUE(store->setAside().has_value());
         run.autosave(QStringLiteral("exam-1"), 1);
         run.together(2, 1);
     }},
    {"CopyRenamedAtOpen",
     [](StoreRun &run) {
         // A compaction's complete copy left without the data file.
         run.open();
         run.save(QStringLiteral("exam-1"), 1);
         run.close();
         const QString base = run.directory() + QLatin1Char('/') + storeName();
         ASSERT_TRUE(QFile::rename(base + QLatin1String(".hive"), base + QLatin1String(".hivec")));
     },
     [](StoreRun &run) {
         run.open();
         run.autosave(QStringLiteral("exam-1"), 2);
     }},
};

// What a state's store must hold at a moment: for each key, the values it may read as (nothing
// for no entry).
using Allowed = std::map<QString, std::vector<std::optional<TakenExam>>>;

Allowed allowedAt(const FileTrace::Trace &trace, const std::vector<Write> &writes, int moment)
{
    std::vector<bool> acknowledged(writes.size()), issued(writes.size());
    for (std::size_t w = 0; w < writes.size(); ++w) {
        acknowledged[w] = issued[w] = writes[w].beforeRecording;
    }
    for (int i = 0; i < moment; ++i) {
        const FileTrace::Operation &o = trace.operations[std::size_t(i)];
        if (o.kind == FileTrace::Operation::Kind::Acknowledged) {
            acknowledged[std::size_t(o.write)] = true;
        } else if (o.kind == FileTrace::Operation::Kind::Issued) {
            issued[std::size_t(o.write)] = true;
        }
    }
    Allowed allowed;
    for (const Write &write : writes) {
        allowed[write.key]; // no entry, until a write of the key is acknowledged
    }
    for (auto &[key, values] : allowed) {
        std::optional<TakenExam> floor;
        std::size_t from = 0;
        for (std::size_t w = 0; w < writes.size(); ++w) {
            if (writes[w].key == key && acknowledged[w]) {
                floor = writes[w].value;
                from = w + 1;
            }
        }
        values.push_back(floor);
        for (std::size_t w = from; w < writes.size(); ++w) {
            if (writes[w].key == key && issued[w]) {
                values.push_back(writes[w].value);
            }
        }
    }
    return allowed;
}

void materialize(const FileTrace::Tree &tree, int folder, const QString &path)
{
    for (const auto &[name, node] : tree.folders.at(folder)) {
        const QString child = path + QLatin1Char('/') + name;
        if (tree.folders.count(node) != 0) {
            ASSERT_TRUE(QDir().mkdir(child));
            materialize(tree, node, child);
        } else {
            QFile file(child);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(tree.files.at(node)), tree.files.at(node).size());
        }
    }
}

// Opens the state with the real store; what it got wrong, or an empty text.
QString check(const FileTrace::Tree &tree, const QString &storeFolderBelowRoot,
              const Allowed &allowed)
{
    QTemporaryDir dir;
    materialize(tree, 0, dir.path());
    LocalStore local(dir.path() + storeFolderBelowRoot);
    if (!registerRecordAdapters(local.registry()).ok()) {
        return QStringLiteral("the adapters cannot be registered");
    }
    const StoreOpenResult opened = QCoro::waitFor(local.open<TakenExam>(storeName(), cipher()));
    if (!opened.ok()) {
        return QStringLiteral("the store does not open: ") + opened.error;
    }
    Store *store = opened.store;
    QStringList problems;
    for (const auto &[key, values] : allowed) {
        std::optional<TakenExam> read;
        if (store->containsKey(key)) {
            read = store->getAs<TakenExam>(key);
            if (!read) {
                problems.append(
                    QStringLiteral("%1 reads as something else than an attempt").arg(key));
                continue;
            }
        }
        if (std::find(values.begin(), values.end(), read) != values.end()) {
            continue;
        }
        problems.append(read ? QStringLiteral("%1 reads as autosave %2, not as its last "
                                              "acknowledged one (%3)")
                                   .arg(key)
                                   .arg(read->score)
                                   .arg(values.front() ? QString::number(values.front()->score)
                                                       : QStringLiteral("none"))
                             : QStringLiteral("%1 is lost: its autosave %2 was acknowledged")
                                   .arg(key)
                                   .arg(values.front() ? QString::number(values.front()->score)
                                                       : QStringLiteral("deletion")));
    }
    for (const QString &key : store->textKeys()) {
        if (allowed.count(key) == 0) {
            problems.append(QStringLiteral("%1 was never written").arg(key));
        }
    }
    return problems.join(QStringLiteral("; "));
}

struct Figures
{
    int moments = 0;
    int states = 0; // different states, each with what it must hold
    int lost = 0;   // states that lost or damaged an acknowledged write
    QStringList examples;
};

class PowerLossTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        // Opening thousands of torn states reports each: only the failures here matter.
        QLoggingCategory::setFilterRules(QStringLiteral("tundro.store.warning=false\n"
                                                        "tundro.store.info=false\n"
                                                        "tundro.store.debug=false"));
    }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_P(PowerLossTest, EveryAcknowledgedWriteSurvivesAPowerCutAtAnyMoment)
{
    const Case &c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString storeFolderBelowRoot = QStringLiteral("/Documents/.secure_data");
    StoreRun run(root.path() + storeFolderBelowRoot);
    c.before(run);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    run.close();

    FileTrace::start(root.path());
    run.recording();
    c.during(run);
    run.close();
    const FileTrace::Trace trace = FileTrace::stop();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // The recording saw the store at work: its writes, its flushes and every acknowledgement.
    int flushes = 0;
    int acknowledgements = 0;
    int recorded = 0;
    for (const FileTrace::Operation &o : trace.operations) {
        ASSERT_NE(o.kind, FileTrace::Operation::Kind::Unsupported) << o.name.toStdString();
        flushes += o.kind == FileTrace::Operation::Kind::Flush;
        acknowledgements += o.kind == FileTrace::Operation::Kind::Acknowledged;
    }
    for (const Write &write : run.writes()) {
        recorded += !write.beforeRecording;
    }
    ASSERT_GT(flushes, 0);
    ASSERT_GT(recorded, 0);
    ASSERT_EQ(acknowledgements, recorded);

    Figures figures;
    std::set<QByteArray> checked;
    int lastMoment = -1;
    PowerCut::forEachState(trace, depth(), [&](const PowerCut::State &state) {
        if (state.moment != lastMoment) {
            ++figures.moments;
            lastMoment = state.moment;
        }
        const Allowed allowed = allowedAt(trace, run.writes(), state.moment);
        QByteArray key = state.digest;
        for (const auto &[name, values] : allowed) {
            key += name.toUtf8() + ':' + QByteArray::number(values.size()) + ':' +
                   QByteArray::number(values.front() ? values.front()->score : -1) + ';';
        }
        if (!checked.insert(key).second) {
            return;
        }
        ++figures.states;
        const QString problem = check(state.tree, storeFolderBelowRoot, allowed);
        if (!problem.isEmpty()) {
            ++figures.lost;
            if (figures.examples.size() < 5) {
                figures.examples.append(
                    QStringLiteral("power cut after operation %1 (%2), %3: %4")
                        .arg(state.moment)
                        .arg(PowerCut::describe(trace, state.moment - 1), state.how, problem));
            }
        }
    });

    std::printf("[ power loss ] %s: %d operations recorded, %d moments, %d states built, %d lost "
                "an acknowledged write\n",
                c.name, int(trace.operations.size()), figures.moments, figures.states,
                figures.lost);
    EXPECT_EQ(figures.lost, 0) << figures.examples.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Store, PowerLossTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
