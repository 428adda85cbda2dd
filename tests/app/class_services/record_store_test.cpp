/*
 * Checks that records put into a store on disk compare equal after the store is closed and opened
 * again, with and without encryption. The test writes through one LocalStore, lets it go out of
 * scope and reads through a second one on the same directory, so the values cannot come from the
 * first object's memory. Both passes go through open(), which registers the record adapters before
 * it opens the store. A new record type needs a put(), a matching expectStored() and a higher
 * expected size.
 */
#include "record_samples.h"

#include "class_services/record_adapters.h"

#include "local_store/local_store.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Writes one record of every type into a real store, closes it, opens the files again with
// a fresh LocalStore and reads every record back; plain and encrypted.
class RecordStoreTest : public testing::TestWithParam<bool>
{
protected:
    // The test parameter chooses the mode: false gives no cipher and a plain store, true gives a
    // cipher. The key is the same 32 bytes on each call, because the second open must decrypt what
    // the first one wrote.
    std::optional<StoreCipher> cipher() const
    {
        if (!GetParam()) {
            return std::nullopt;
        }
        return StoreCipher::fromKey(QByteArray(32, '\x5a'));
    }

    // Adapters are registered per LocalStore, so the second instance needs this step as much as
    // the first, and it comes before the store is opened. Failures are reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value; the caller therefore
    // checks the pointer before using it.
    Store *open(LocalStore &local)
    {
        const StoreResult registered = registerRecordAdapters(local.registry());
        EXPECT_TRUE(registered.ok()) << registered.error.toStdString();
        StoreOpenResult opened = QCoro::waitFor(local.openUntyped(u"records_u1"_s, cipher()));
        EXPECT_TRUE(opened.ok()) << opened.error.toStdString();
        return opened.store;
    }

    // A fixture member, so it outlives both LocalStore objects of a test. Each parameter gets its
    // own fixture and directory, which keeps plain and encrypted files apart.
    QTemporaryDir m_dir;
};

// Blocks until the write has finished, so the records are written one after another. A failed
// write is reported with its key and the test goes on to the next record.
template<typename T> void put(Store *store, const char *key, const T &record)
{
    const StoreResult result =
        QCoro::waitFor(store->put(StoreKey(key), StoreValue::fromRecord(record)));
    EXPECT_TRUE(result.ok()) << key << ": " << result.error.toStdString();
}

// Reads the value as exactly the type of the expected record. The ASSERT leaves this helper only,
// not the test, so one missing record does not hide the results of those after it.
template<typename T> void expectStored(Store *store, const char *key, const T &expected)
{
    const std::optional<T> value = store->getAs<T>(StoreKey(key));
    ASSERT_TRUE(value.has_value())
        << key << " holds " << store->get(StoreKey(key)).debugString().toStdString();
    // A plain boolean check makes a failure print the key instead of a byte dump of the record.
    EXPECT_TRUE(*value == expected) << key;
}

TEST_P(RecordStoreTest, EveryRecordTypeSurvivesReopening)
{
    ASSERT_TRUE(m_dir.isValid());
    const DateTime deletedAt = Samples::localTime(40);
    DateTime now = Samples::localTime(41);
    Duration elapsed{0};
    // The monitor keeps both lambdas, which refer to now and elapsed, so those variables are
    // declared first and outlive it.
    BlurMonitor monitor([&now] { return now; }, [&elapsed] { return elapsed; });
    monitor.onBlur();
    // Both clocks advance by the same 900 ms. That is above the monitor's 250 ms minimum, so the
    // loss is kept and there is one start and one length to store.
    now = now.addMSecs(900);
    elapsed += std::chrono::milliseconds(900);
    monitor.onFocus();
    {
        LocalStore local(m_dir.path());
        Store *store = open(local);
        ASSERT_NE(store, nullptr);
        put(store, "Question", Samples::question());
        put(store, "Answer", Samples::answer());
        put(store, "Options", Samples::options());
        put(store, "Exam", Samples::exam());
        put(store, "TakenExam", Samples::takenExam());
        put(store, "TimeOfDay", TimeOfDay{23, 59});
        put(store, "Essay", Samples::essay());
        put(store, "EssayQuestion", Samples::essayQuestion());
        put(store, "AnsweredEssayService", Samples::answeredEssay());
        put(store, "AnsweredEssayquestion", Samples::answeredEssayQuestion());
        put(store, "BlurMonitor", monitor);
        put(store, "SuspicionReport", Samples::suspicion());
        put(store, "FaceSuspicionReport", Samples::faceSuspicion());
        put(store, "MarkedEssayQuestion", Samples::markedEssayQuestion());
        put(store, "MarkedEssay", Samples::markedEssay());
        put(store, "Assignment", Samples::essayAssignment());
        // A second Assignment under its own key, so both the essay and the objective form are
        // written.
        put(store, "Practice", Samples::practice());
        put(store, "AssignmentQuestion", Samples::assignmentQuestion());
        put(store, "AnsweredAssignment", Samples::answeredAssignment());
        put(store, "AnsweredAssignmentQuestion", Samples::answeredAssignmentQuestion());
        put(store, "MarkedAssignmentQuestion", Samples::markedAssignmentQuestion());
        put(store, "MarkedAssignment", Samples::markedAssignment());
        put(store, "ObjAssignmentQuestion", Samples::objAssignmentQuestion());
        put(store, "ObjAnsweredAssignmentQuestion", Samples::objAnsweredAssignmentQuestion());
        put(store, "Duration", Duration(std::chrono::milliseconds(1500)));
        put(store, "RecycledExam", RecycledExam{Samples::exam(), u"Physics"_s, deletedAt});
        put(store, "RecycledAssignment",
            RecycledAssignment{Samples::essayAssignment(), u"Homework"_s, deletedAt});
        // The name must be the one open() uses. The files are closed here, before the second
        // LocalStore opens them.
        local.close(u"records_u1"_s);
    }

    LocalStore local(m_dir.path());
    Store *store = open(local);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->setAside().has_value());
    // One entry for each put() above: 26 record types, with Assignment stored twice.
    EXPECT_EQ(store->size(), 27);
    expectStored(store, "Question", Samples::question());
    expectStored(store, "Answer", Samples::answer());
    expectStored(store, "Options", Samples::options());
    expectStored(store, "Exam", Samples::exam());
    expectStored(store, "TakenExam", Samples::takenExam());
    expectStored(store, "TimeOfDay", TimeOfDay{23, 59});
    expectStored(store, "Essay", Samples::essay());
    expectStored(store, "EssayQuestion", Samples::essayQuestion());
    expectStored(store, "AnsweredEssayService", Samples::answeredEssay());
    expectStored(store, "AnsweredEssayquestion", Samples::answeredEssayQuestion());
    expectStored(store, "SuspicionReport", Samples::suspicion());
    expectStored(store, "FaceSuspicionReport", Samples::faceSuspicion());
    expectStored(store, "MarkedEssayQuestion", Samples::markedEssayQuestion());
    expectStored(store, "MarkedEssay", Samples::markedEssay());
    expectStored(store, "Assignment", Samples::essayAssignment());
    expectStored(store, "Practice", Samples::practice());
    expectStored(store, "AssignmentQuestion", Samples::assignmentQuestion());
    expectStored(store, "AnsweredAssignment", Samples::answeredAssignment());
    expectStored(store, "AnsweredAssignmentQuestion", Samples::answeredAssignmentQuestion());
    expectStored(store, "MarkedAssignmentQuestion", Samples::markedAssignmentQuestion());
    expectStored(store, "MarkedAssignment", Samples::markedAssignment());
    expectStored(store, "ObjAssignmentQuestion", Samples::objAssignmentQuestion());
    expectStored(store, "ObjAnsweredAssignmentQuestion", Samples::objAnsweredAssignmentQuestion());
    expectStored(store, "Duration", Duration(std::chrono::milliseconds(1500)));
    expectStored(store, "RecycledExam", RecycledExam{Samples::exam(), u"Physics"_s, deletedAt});
    expectStored(store, "RecycledAssignment",
                 RecycledAssignment{Samples::essayAssignment(), u"Homework"_s, deletedAt});

    // The monitor also holds its clock functions, so its two recorded lists are compared instead
    // of the whole object.
    const auto readMonitor = store->getAs<BlurMonitor>(StoreKey("BlurMonitor"));
    ASSERT_TRUE(readMonitor.has_value());
    EXPECT_EQ(readMonitor->blurTimestamps(), monitor.blurTimestamps());
    EXPECT_EQ(readMonitor->blurDurations(), monitor.blurDurations());
}

// The generator turns the parameter into a readable test name suffix, Plain for false and
// Encrypted for true.
INSTANTIATE_TEST_SUITE_P(Stores, RecordStoreTest, testing::Values(false, true),
                         [](const auto &info) {
                             return std::string(info.param ? "Encrypted" : "Plain");
                         });

} // namespace
