/*
 * Checks how version texts are ordered and refused, and what a check for updates shows or returns.
 * The version tables call the parser and the comparison directly; the other tests set an answer on
 * a loopback server, run a check from a screen in a navigator and read the recorded messages and
 * the pages above that screen. A manual check puts up a progress notice and ends with one message
 * or an offer, or with nothing if its screen or notice was closed meanwhile. A silent check
 * returns its result and shows nothing.
 */
#include "loopback_server.h"

#include "large_screens/home/update_checker.h"
#include "large_screens/home/update_dialogs.h"

#include "ui/navigator.h"
#include "ui/snack_bar_host.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace {

// ---- Version precedence -------------------------------------------------------------------

struct OrderCase
{
    const char *name;
    // Must come strictly before the other text; equal pairs belong to the VersionSame table.
    const char *lower;
    const char *higher;
};

class VersionOrder : public ::testing::TestWithParam<OrderCase>
{};

// Compared in both directions, so that a comparison which ignores the order of its arguments
// cannot pass. Just the sign of the result counts, not its size.
TEST_P(VersionOrder, OrdersByPrecedence)
{
    const OrderCase &c = GetParam();
    QString error;
    const auto lower = SemanticVersion::parse(QString::fromUtf8(c.lower), &error);
    ASSERT_TRUE(lower) << error.toStdString();
    const auto higher = SemanticVersion::parse(QString::fromUtf8(c.higher), &error);
    ASSERT_TRUE(higher) << error.toStdString();
    EXPECT_LT(compareVersions(*lower, *higher), 0);
    EXPECT_GT(compareVersions(*higher, *lower), 0);
}

// Numbers are compared by value: 1.4.2 comes before 1.4.10, although "10" sorts before "2" as
// text. The same holds for numeric pre-release parts, even ones too large for a 64-bit integer, so
// they cannot simply be converted. A numeric part comes before a word, and a pre-release before
// its release.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionOrder,
    ::testing::Values(OrderCase{"PatchAsNumber", "1.4.2", "1.4.10"},
                      OrderCase{"MinorAsNumber", "1.9.0", "1.10.0"},
                      OrderCase{"MajorAsNumber", "9.9.9", "10.0.0"},
                      OrderCase{"PreReleaseBeforeRelease", "2.0.0-beta", "2.0.0"},
                      OrderCase{"AlphaBeforeNumberedAlpha", "1.0.0-alpha", "1.0.0-alpha.1"},
                      OrderCase{"NumberBeforeWord", "1.0.0-alpha.1", "1.0.0-alpha.beta"},
                      OrderCase{"WordsAsText", "1.0.0-alpha.beta", "1.0.0-beta"},
                      OrderCase{"IdentifiersAsNumbers", "1.0.0-beta.2", "1.0.0-beta.11"},
                      OrderCase{"HugeIdentifiers", "1.0.0-rc.99999999999999999999",
                                "1.0.0-rc.100000000000000000000"},
                      OrderCase{"ReleaseCandidateBeforeRelease", "1.0.0-rc.1", "1.0.0"}),
    [](const auto &info) { return std::string(info.param.name); });

// Two different texts that must count as the same version.
struct SameCase
{
    const char *name;
    const char *a;
    const char *b;
};

class VersionSame : public ::testing::TestWithParam<SameCase>
{};

TEST_P(VersionSame, HasTheSamePrecedence)
{
    const auto a = SemanticVersion::parse(QString::fromUtf8(GetParam().a));
    const auto b = SemanticVersion::parse(QString::fromUtf8(GetParam().b));
    // Both must have parsed before they are dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(compareVersions(*a, *b), 0);
}

// Missing parts count as zero, so "3" equals "3.0.0". What follows a plus sign plays no part, even
// where the two texts differ in it, as in "+a" and "+b.2".
INSTANTIATE_TEST_SUITE_P(Table, VersionSame,
                         ::testing::Values(SameCase{"MissingPatchIsZero", "1.5.0", "1.5"},
                                           SameCase{"MissingMinorIsZero", "3", "3.0.0"},
                                           SameCase{"BuildIgnored", "2.0.0", "2.0.0+7"},
                                           SameCase{"BuildIgnoredWithPreRelease", "2.0.0-rc.1+a",
                                                    "2.0.0-rc.1+b.2"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct BadCase
{
    const char *name;
    const char *text;
    // The whole error text, compared exactly; a manual check passes it on to the user.
    const char *error;
};

class VersionRefused : public ::testing::TestWithParam<BadCase>
{};

// A refusal has two sides: no version is returned, and the reason is written to the caller's
// string.
TEST_P(VersionRefused, GivesTheReason)
{
    QString error;
    EXPECT_FALSE(SemanticVersion::parse(QString::fromUtf8(GetParam().text), &error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().error));
}

// Shared by the malformed texts in the table; the empty text has a message of its own.
const char notFormatted[] = "Not a properly formatted version string";

// Nothing is trimmed or repaired: a trailing blank or a leading "v" is enough for a refusal. A
// main number too large to hold is refused as well, whereas the ordering table above accepts huge
// numbers in the pre-release part.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionRefused,
    ::testing::Values(BadCase{"Empty", "", "Cannot parse empty string into version"},
                      BadCase{"LeadingLetter", "v1.2.0", notFormatted},
                      BadCase{"FourNumbers", "1.2.3.4", notFormatted},
                      BadCase{"EmptyNumber", "1..2", notFormatted},
                      BadCase{"EmptyPreRelease", "1.2.3-", notFormatted},
                      BadCase{"Blank", "1.2.3 ", notFormatted},
                      BadCase{"Overflow", "99999999999999999999999.0.0", notFormatted}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Manual and silent checks -------------------------------------------------------------

QByteArray manifest(const QString &version, const QString &url = {},
                    const QString &notes = QStringLiteral("Faster autosave"))
{
    QJsonObject object{{QStringLiteral("version"), version}};
    // The test is for null, not empty: leaving the argument out omits the key, while an empty but
    // non-null text would be written into the manifest.
    if (!url.isNull()) {
        object.insert(QStringLiteral("url_macos"), url);
    }
    // Leaving the argument out gives the default notes; passing {} drops the key, which is how a
    // manifest without notes is made.
    if (!notes.isNull()) {
        object.insert(QStringLiteral("notes"), notes);
    }
    return QJsonDocument(object).toJson();
}

// A window with a navigator whose root page is the screen that starts a check; every snack bar
// message is recorded.
class CheckTest : public ::testing::Test
{
protected:
    // The starting screen is the root page, so a depth of 1 means that neither notice nor offer is
    // open above it.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.isListening());
        m_navigator.resize(900, 700);
        m_screen = new QWidget;
        m_navigator.setRoot(m_screen);
        m_navigator.show();
        QObject::connect(m_navigator.snackBarHost(), &SnackBarHost::snackBarShown, &m_navigator,
                         [this](const QString &message) { m_messages << message; });
    }

    // The other settings keep their defaults: the body goes out at once, with its true length
    // announced.
    void serve(int status, QByteArray body)
    {
        LoopbackServer::Response response;
        response.status = status;
        response.body = std::move(body);
        m_server.setResponse(response);
    }

    // The first argument is the version taken to be running. The path has to match the one that
    // the manual check looks for in the server's records.
    UpdateChecker checker(const QString &current = QStringLiteral("1.0.0")) const
    {
        return UpdateChecker(current, m_server.url(QStringLiteral("/latest.json")));
    }

    // Object names of what lies above the root page, bottom first; the root itself is cut off by
    // mid(1).
    QStringList openDialogs() const
    {
        QStringList names;
        for (const QWidget *widget : m_navigator.routeWidgets()) {
            names << widget->objectName();
        }
        return names.mid(1);
    }

    LoopbackServer m_server;
    Navigator m_navigator;
    QWidget *m_screen = nullptr;
    QStringList m_messages;
};

// One server answer and the single message that a manual check must show for it.
struct ManualCase
{
    const char *name;
    int status;
    QByteArray body;
    const char *message;
};

class ManualCheck : public CheckTest, public ::testing::WithParamInterface<ManualCase>
{};

// The check is awaited to its end, so the progress notice must be closed by the time the stack is
// examined. Exactly one request is allowed: a failed check is not tried again.
TEST_P(ManualCheck, ShowsOneMessageAndClosesTheNotice)
{
    serve(GetParam().status, GetParam().body);
    QCoro::waitFor(checker().check(m_screen));
    EXPECT_EQ(m_server.requestCount(), 1);
    EXPECT_EQ(m_server.paths(), QList<QByteArray>{"/latest.json"});
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_messages.first(), QString::fromUtf8(GetParam().message));
    // The notice is gone and the screen that started the check is still there.
    EXPECT_EQ(m_navigator.depth(), 1);
    EXPECT_EQ(m_navigator.currentWidget(), m_screen);
}

// The running version is 1.0.0. An error status is reported without regard to the body. Notes and
// address matter only once the version is newer: 0.9.9 without an address is simply "latest",
// while 1.2.0 without one is a failure.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualCheck,
    ::testing::Values(
        ManualCase{"NotFound", 404, "missing", "Update server error: 404"},
        ManualCase{"ServerError", 503, "", "Update server error: 503"},
        ManualCase{"UpToDate", 200, manifest("1.0.0", "https://u.example/a.dmg"),
                   "You're already on the latest version."},
        ManualCase{"OlderPublished", 200, manifest("0.9.9"),
                   "You're already on the latest version."},
        ManualCase{"BadVersion", 200, manifest("v1.2.0"),
                   "Update check failed: Not a properly formatted version string"},
        ManualCase{"VersionNotText", 200, R"({"version": 2})",
                   "Update check failed: The update manifest has no version text"},
        ManualCase{"NotAnObject", 200, R"(["1.2.0"])",
                   "Update check failed: The update manifest is not a JSON object"},
        ManualCase{"NewerWithoutNotes", 200, manifest("1.2.0", "https://u.example/a.dmg", {}),
                   "Update check failed: The update manifest has no release notes text"},
        ManualCase{"NewerWithoutAddress", 200, manifest("1.2.0"),
                   "Update check failed: The update manifest has no download address"},
        ManualCase{"NewerOverPlainHttp", 200, manifest("1.2.0", "http://u.example/a.dmg"),
                   "Update check failed: The update's download address is not an https "
                   "address"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CheckTest, ManifestThatIsNotJsonFailsWithTheParserError)
{
    serve(200, "<html>maintenance</html>");
    QCoro::waitFor(checker().check(m_screen));
    ASSERT_EQ(m_messages.size(), 1);
    // Only the beginning is compared, since the words in parentheses come from the JSON parser.
    EXPECT_TRUE(m_messages.first().startsWith(
        QStringLiteral("Update check failed: The update manifest is not valid JSON (")))
        << m_messages.first().toStdString();
    EXPECT_EQ(m_navigator.depth(), 1);
}

TEST_F(CheckTest, UnreachableServerFails)
{
    // Listening on port 0 makes the system pick a free port. Closing it again leaves an address
    // where the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/latest.json").arg(closed.serverPort());
    closed.close();
    QCoro::waitFor(UpdateChecker(QStringLiteral("1.0.0"), url).check(m_screen));
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages.first().startsWith(QStringLiteral("Update check failed: ")));
    // Some reason has to follow the prefix; its wording comes from the network layer and is not
    // fixed here.
    EXPECT_GT(m_messages.first().size(), QStringLiteral("Update check failed: ").size());
    EXPECT_EQ(m_navigator.depth(), 1);

    // The same address checked silently: here the failure is in the result instead of a message.
    const SilentCheckResult silent =
        QCoro::waitFor(UpdateChecker(QStringLiteral("1.0.0"), url).checkSilent());
    EXPECT_TRUE(silent.failed());
    EXPECT_FALSE(silent.manifest);
}

TEST_F(CheckTest, NewerVersionOpensTheOfferWithPlainNotes)
{
    // Contains markup and an ampersand, so a label that interpreted the notes would show something
    // other than this text.
    const QString notes = QStringLiteral("<b>Bold</b> claims & fixes");
    serve(200,
          manifest(QStringLiteral("1.4.10"), QStringLiteral("https://u.example/t.dmg"), notes));
    // Returns while the offer is still open, so the check does not wait for the user's answer.
    // 1.4.10 is newer than 1.4.2 by number, though not by text order.
    QCoro::waitFor(checker(QStringLiteral("1.4.2")).check(m_screen));
    EXPECT_TRUE(m_messages.isEmpty());
    ASSERT_EQ(openDialogs(), QStringList{QStringLiteral("updateOffer")});
    auto *offer = qobject_cast<UpdateMessageDialog *>(m_navigator.currentWidget());
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(offer->title(), QStringLiteral("Update Available!"));
    EXPECT_EQ(offer->lines(), (QStringList{QStringLiteral("Version 1.4.10 is available."),
                                           QStringLiteral("What's new:"), notes}));
    // Every label is checked, because a QLabel left on automatic format would take the tags in the
    // notes for rich text.
    for (const QLabel *label : offer->findChildren<QLabel *>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    // The offer is not closed by a click beside it; "Later" closes it.
    QTest::keyClick(m_navigator.currentWidget(), Qt::Key_Escape);
    // Escape must leave the offer open, unlike the progress notice, which it dismisses.
    EXPECT_EQ(openDialogs(), QStringList{QStringLiteral("updateOffer")});
    QPushButton *later = nullptr;
    for (QPushButton *button : offer->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Later")) {
            later = button;
        }
    }
    ASSERT_NE(later, nullptr);
    later->click();
    EXPECT_TRUE(openDialogs().isEmpty());
}

TEST_F(CheckTest, AnswerAfterTheScreenClosedShowsNothing)
{
    LoopbackServer::Response held;
    held.body = manifest(QStringLiteral("2.0.0"), QStringLiteral("https://u.example/t.dmg"));
    // Zero bytes first: the server sends the headers and holds back the whole body until
    // release(), which keeps the check waiting in the middle of the answer.
    held.sendFirst = 0;
    m_server.setResponse(held);

    // A page of its own above the root, so that it can be taken away while the navigator keeps its
    // root page.
    auto *page = new QWidget;
    m_navigator.push(page);
    // The checker is a temporary that is gone after this line while the task runs on, so check()
    // must not depend on the object it was called on once it has begun to wait.
    QCoro::Task<> running = checker().check(page);
    // The request has to have arrived before the page is removed; otherwise the test would not
    // cover a screen closed during the wait.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_server.requestCount() == 1; }, 5000));
    EXPECT_TRUE(openDialogs().contains(QStringLiteral("updateProgressNotice")));

    m_navigator.removeRoute(page);
    m_server.release();
    // The task is awaited even though its page is gone: it must come to an end by itself and show
    // nothing, although the manifest names a newer version.
    QCoro::waitFor(std::move(running));
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(m_navigator.depth(), 1); // neither the notice nor an offer
}

TEST_F(CheckTest, TheNoticeOfAServerThatNeverAnswersIsDismissedAndTheCheckEnds)
{
    QTcpServer silent; // takes the connection and never reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/latest.json").arg(silent.serverPort());
    QCoro::Task<> running = UpdateChecker(QStringLiteral("1.0.0"), url).check(m_screen);
    // No wait is needed: the check runs up to its first wait inside the call, and the notice is
    // open by then.
    ASSERT_EQ(openDialogs(), QStringList{QStringLiteral("updateProgressNotice")});
    ASSERT_TRUE(QTest::qWaitFor([&silent] { return silent.hasPendingConnections(); }, 5000));

    // Dismissing the notice is the user's way to cancel the check.
    QTest::keyClick(m_navigator.currentWidget(), Qt::Key_Escape);
    EXPECT_TRUE(openDialogs().isEmpty());
    // The request ends with the notice, long before its own limits would end it.
    QElapsedTimer clock;
    clock.start();
    // The time is taken from the dismissal on. The five seconds are a generous limit for the
    // request to be given up, and a cancelled check must leave no message.
    QCoro::waitFor(std::move(running));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(m_navigator.depth(), 1);
}

// The two flags are separate: newer means a manifest is returned, failed means an error is.
// Neither is set when there is simply nothing to report.
struct SilentCase
{
    const char *name;
    int status;
    QByteArray body;
    bool newer;
    bool failed;
};

class SilentCheck : public CheckTest, public ::testing::WithParamInterface<SilentCase>
{};

TEST_P(SilentCheck, YieldsTheNewerManifestOnly)
{
    serve(GetParam().status, GetParam().body);
    const SilentCheckResult result = QCoro::waitFor(checker(QStringLiteral("1.5.0")).checkSilent());
    EXPECT_EQ(result.failed(), GetParam().failed) << result.error.toStdString();
    // Stops here on a mismatch. Each row that expects a manifest serves version 1.6.0, which the
    // next check relies on.
    ASSERT_EQ(result.manifest.has_value(), GetParam().newer);
    if (result.manifest) {
        EXPECT_EQ(result.manifest->value(QStringLiteral("version")).toString(),
                  QStringLiteral("1.6.0"));
    }
    // The silent check never shows anything.
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_EQ(m_navigator.depth(), 1);
}

// The running version is 1.5.0, which the published "1.5" equals. An error status counts as
// nothing new, not as a failure, and the 9.0.0 in the body of the 404 is ignored. An unreadable
// version or body is a failure. A missing address does not hold the manifest back; judging that is
// left to the caller.
INSTANTIATE_TEST_SUITE_P(
    Table, SilentCheck,
    ::testing::Values(SilentCase{"Newer", 200, manifest("1.6.0", "https://u.example/a.dmg"), true,
                                 false},
                      SilentCase{"NewerWithoutAddress", 200, manifest("1.6.0"), true, false},
                      SilentCase{"SameWithoutPatch", 200, manifest("1.5"), false, false},
                      SilentCase{"ServerError", 500, "", false, false},
                      SilentCase{"NotFound", 404, manifest("9.0.0"), false, false},
                      SilentCase{"BadVersion", 200, manifest("v1.6.0"), false, true},
                      SilentCase{"NotJson", 200, "{", false, true}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty result means the address is accepted; any other text is the reason for refusing it.
TEST(DownloadAddress, OnlyAbsoluteHttpsAddressesAreOffered)
{
    EXPECT_TRUE(
        UpdateChecker::checkDownloadUrl(QStringLiteral("https://u.example/T.dmg")).isEmpty());
    for (const char *bad : {"http://u.example/T.dmg", "file:///tmp/T.dmg", "https:///T.dmg",
                            "/tmp/T.dmg", "", "ftp://u.example/T.dmg"}) {
        EXPECT_FALSE(UpdateChecker::checkDownloadUrl(QString::fromUtf8(bad)).isEmpty()) << bad;
    }
}

} // namespace
