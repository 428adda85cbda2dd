/*
 * Checks Delta and the JSON helpers on plain values, without a text document. A document is a
 * Delta of inserts; a change walks over it from the start with retain, insert and delete.
 * compose() applies a change, diff() finds one between two documents, and transformPosition()
 * follows a single character through one. readStoredDocument() decides whether a stored text
 * counts as a document and gives an empty one if not. Many cases are rows of a table checked in a
 * loop.
 */
#include "richtext/delta.h"
#include "richtext/json_text.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using richtext::Delta;
using richtext::Embed;

namespace {

// Invalid JSON gives an empty object without an error, so a mistake in a literal shows up only as
// a failed comparison.
QJsonObject obj(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(Delta, BuildersMergeAndOrder)
{
    Delta d;
    // "ab" and "c" have equal attributes and become one op, and retain(0) adds none. "x" stays
    // apart because it is bold, which leaves three ops.
    d.insert(QStringLiteral("ab"))
        .insert(QStringLiteral("c"))
        .retain(0)
        .remove(2)
        .insert(QStringLiteral("x"), obj(R"({"bold":true})"));
    // The insert after a delete is placed before it.
    ASSERT_EQ(d.ops().size(), 3);
    EXPECT_EQ(d.ops()[0].text(), QStringLiteral("abc"));
    EXPECT_EQ(d.ops()[1].text(), QStringLiteral("x"));
    EXPECT_TRUE(d.ops()[2].isDelete());
    // The delete does not count towards the length: 3 for "abc" and 1 for "x".
    EXPECT_EQ(d.length(), 4);
}

TEST(Delta, ComposeAppliesInsertsDeletesAndFormats)
{
    Delta doc;
    doc.insert(QStringLiteral("Hello world\n"));
    Delta typing;
    typing.retain(5).insert(QStringLiteral(","));
    Delta bold;
    // Counts positions after the comma was typed: "Hello, " is 7 long, so the next 5 are "world".
    bold.retain(7).retain(5, obj(R"({"bold":true})"));
    Delta removeComma;
    removeComma.retain(5).remove(1);
    Delta unbold;
    // The comma is gone again, so "world" starts at 6. The null takes bold off "wo", which must
    // then merge with the plain text before it to equal the expected ops.
    unbold.retain(6).retain(2, obj(R"({"bold":null})"));

    Delta result = doc.compose(typing).compose(bold).compose(removeComma).compose(unbold);
    Delta expected;
    expected.insert(QStringLiteral("Hello wo"))
        .insert(QStringLiteral("rld"), obj(R"({"bold":true})"))
        .insert(QStringLiteral("\n"));
    EXPECT_EQ(result, expected) << result.toJson().toStdString();

    // Composing two changes gives one change with the same effect.
    const Delta both = typing.compose(bold);
    EXPECT_EQ(doc.compose(both), doc.compose(typing).compose(bold));
}

TEST(Delta, DiffRebuildsTheOtherDocument)
{
    struct Row
    {
        const char *name;
        const char *before;
        const char *after;
    };
    const Row rows[] = {
        {"typed", R"([{"insert":"ab\n"}])", R"([{"insert":"axb\n"}])"},
        {"formatted", R"([{"insert":"abc\n"}])",
         R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"c\n"}])"},
        {"embed replaced", R"([{"insert":"a"},{"insert":{"root":"x"}},{"insert":"\n"}])",
         R"([{"insert":"a"},{"insert":{"root":"y"}},{"insert":"\n"}])"},
        {"line attribute", R"([{"insert":"a\n"}])",
         R"([{"insert":"a"},{"insert":"\n","attributes":{"list":"bullet"}}])"},
        {"all replaced", R"([{"insert":"abc\n"}])", R"([{"insert":"xyz\nq\n"}])"},
    };
    for (const Row &row : rows) {
        // The value is taken without a check, so the rows must hold valid Delta JSON.
        const Delta before = *Delta::fromJson(QString::fromUtf8(row.before));
        const Delta after = *Delta::fromJson(QString::fromUtf8(row.after));
        // Asks only that the change rebuilds the other document, so diff() is free to choose among
        // several correct changes.
        EXPECT_EQ(before.compose(Delta::diff(before, after)), after) << row.name;
    }
    // A pure format change is a retain with attributes, not a delete and insert.
    const Delta d = Delta::diff(
        *Delta::fromJson(QStringLiteral(R"([{"insert":"abc\n"}])")),
        *Delta::fromJson(QStringLiteral(
            R"([{"insert":"ab"},{"insert":"c","attributes":{"sup":"sup"}},{"insert":"\n"}])")));
    EXPECT_EQ(d.toJson(),
              QStringLiteral(R"([{"retain":2},{"retain":1,"attributes":{"sup":"sup"}}])"));
}

TEST(Delta, JsonKeepsEmbedDataDoubleEncodedAndUnknownValues)
{
    // The fraction's data is a string that itself holds JSON, so its backslashes are escaped
    // twice: four in the stored text, two in dataText(), and one once that inner JSON is read.
    const QString stored = QStringLiteral(
        R"([{"insert":"x"},{"insert":{"fraction":"{\"latex\":\"\\\\frac{1}{2}\"}"}},)"
        R"({"insert":{"video":{"src":"a"}},"attributes":{"width":"3"}},{"insert":"\n"}])");
    const auto delta = Delta::fromJson(stored);
    ASSERT_TRUE(delta);
    ASSERT_EQ(delta->ops().size(), 4);
    EXPECT_EQ(delta->ops()[1].embed().type, QStringLiteral("fraction"));
    EXPECT_EQ(delta->ops()[1].embed().dataText(), QStringLiteral(R"({"latex":"\\frac{1}{2}"})"));
    // Data stored as an object stays an object and is not turned into a string.
    EXPECT_TRUE(delta->ops()[2].embed().data.isObject());
    // Text that is loaded and saved without an edit must come out character for character the
    // same.
    EXPECT_EQ(delta->toJson(), stored);
    EXPECT_EQ(delta->plainText(),
              QString(QStringLiteral("x")) + QChar(0xFFFC) + QChar(0xFFFC) + QLatin1Char('\n'));
}

TEST(Delta, JsonEscapesLoneSurrogatesAndControls)
{
    Delta d;
    // The tab after U+D800 leaves it without its other half, while the emoji is a proper pair.
    d.insert(QString(QChar(0xD800)) + QStringLiteral("\t\"\\") + QString::fromUtf8("😀") + "\n");
    const QString json = d.toJson();
    // Half a pair has no valid UTF-8 form, so it has to be written as an escape to survive being
    // saved.
    EXPECT_TRUE(json.contains(QStringLiteral("\\ud800")));
    EXPECT_EQ(*Delta::fromJson(json), d);
}

TEST(StoredDocument, ReadingRule)
{
    struct Row
    {
        const char *name;
        QString text;
        bool readable;
        QString plain;
    };
    // A readable text is a JSON array whose ops are inserts; an empty array, a retain or an embed
    // with two keys is turned down. The unreadable rows give a document of one empty line. A
    // missing final line break is no fault: it is added, and the text still counts as readable.
    const Row rows[] = {
        {"empty", QString(), false, QStringLiteral("\n")},
        {"three blanks", QStringLiteral("   "), false, QStringLiteral("\n")},
        {"not json", QStringLiteral("[{\"insert\":"), false, QStringLiteral("\n")},
        {"object", QStringLiteral("{\"insert\":\"a\\n\"}"), false, QStringLiteral("\n")},
        {"empty array", QStringLiteral("[]"), false, QStringLiteral("\n")},
        {"retain in a document", QStringLiteral("[{\"retain\":1}]"), false, QStringLiteral("\n")},
        {"number op", QStringLiteral("[1]"), false, QStringLiteral("\n")},
        {"embed with two keys", QStringLiteral(R"([{"insert":{"a":"1","b":"2"}}])"), false,
         QStringLiteral("\n")},
        {"good", QStringLiteral(R"([{"insert":"Hi\n"}])"), true, QStringLiteral("Hi\n")},
        {"no final newline", QStringLiteral(R"([{"insert":"Hi"}])"), true, QStringLiteral("Hi\n")},
    };
    for (const Row &row : rows) {
        const richtext::StoredDocument read = richtext::readStoredDocument(row.text);
        EXPECT_EQ(read.readable, row.readable) << row.name;
        EXPECT_EQ(read.document.plainText(), row.plain) << row.name;
    }
}

TEST(JsonText, RealsAndMemberOrder)
{
    // Whole values keep ".0" so that the text still shows a real number: 14 would read as an
    // integer.
    EXPECT_EQ(richtext::json::real(14), QStringLiteral("14.0"));
    EXPECT_EQ(richtext::json::real(0.1), QStringLiteral("0.1"));
    // Round numbers keep plain notation; only the far ends take an exponent.
    EXPECT_EQ(richtext::json::real(10), QStringLiteral("10.0"));
    EXPECT_EQ(richtext::json::real(-2500), QStringLiteral("-2500.0"));
    EXPECT_EQ(richtext::json::real(0), QStringLiteral("0.0"));
    EXPECT_EQ(richtext::json::real(0.0025), QStringLiteral("0.0025"));
    EXPECT_EQ(richtext::json::real(6.3333), QStringLiteral("6.3333"));
    // The sum is not exactly 0.3, and it takes 17 digits to read the same double back.
    EXPECT_EQ(richtext::json::real(0.1 + 0.2), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(richtext::json::real(1e300), QStringLiteral("1e+300"));
    EXPECT_EQ(richtext::json::real(1.5e-7), QStringLiteral("1.5e-07"));
    richtext::json::ObjectWriter w;
    // Members come out in the order they were added. A QJsonObject would sort them and put "a"
    // first.
    w.add(QStringLiteral("rows"), 2)
        .add(QStringLiteral("cols"), 3)
        .add(QStringLiteral("a"), QJsonValue());
    EXPECT_EQ(w.text(), QStringLiteral(R"({"rows":2,"cols":3,"a":null})"));
    // Looks at how the numbers are written, which a JSON parser would forget. "rows" has a decimal
    // point and "z" an exponent, while "cols" is written as an integer. "x" and "y" hold their
    // reals further inside and are not listed.
    const QSet<QString> reals = richtext::json::realNumberMembers(
        QStringLiteral(R"({"rows": 2.0, "cols":3, "x":{"rows":1.5}, "y":[1.0], "z":-1e3})"));
    EXPECT_EQ(reals, (QSet<QString>{QStringLiteral("rows"), QStringLiteral("z")}));
}

TEST(JsonText, QuotesWithEscapesOnlyWhereJsonNeedsThem)
{
    const struct
    {
        QString text;
        QString json;
    } rows[] = {
        {QString(), QStringLiteral(R"("")")},
        {QStringLiteral("plain text é"), QStringLiteral(R"("plain text é")")},
        {QStringLiteral("a\"b\\c"), QStringLiteral(R"("a\"b\\c")")},
        {QStringLiteral("\n\r\t\b\f"), QStringLiteral(R"("\n\r\t\b\f")")},
        {QStringLiteral("x") + QChar(0x01) + QChar(0x1f) + QStringLiteral("y"),
         QStringLiteral(R"("x\u0001\u001fy")")},
        {QStringLiteral("😀 end"), QStringLiteral(R"("😀 end")")},
        {QString(QChar(0xd83d)) + QStringLiteral("a") + QChar(0xde00),
         QStringLiteral(R"("\ud83da\ude00")")},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(richtext::json::quote(row.text), row.json) << row.json.toStdString();
    }
}

TEST(TransformPosition, FollowsACharacterThroughAChange)
{
    struct Row
    {
        const char *name;
        Delta change;
        // Empty when the change deletes the character itself.
        std::optional<int> after; // of the character at 5
    };
    // Inserts in front of the character add their length and deletes take theirs off. The
    // replacement row puts in 1 and removes 3, so 5 + 1 - 3 = 3. Removing 2 after retaining 4
    // covers positions 4 and 5, so the character is gone; after retaining 3 it covers 3 and 4 and
    // stops just short of it.
    const Row rows[] = {
        {"an insert before it", Delta().retain(2).insert(QStringLiteral("abc")), 8},
        {"an insert right at it goes before it", Delta().retain(5).insert(QStringLiteral("x")), 6},
        {"an insert after it", Delta().retain(6).insert(QStringLiteral("x")), 5},
        {"a delete before it", Delta().retain(1).remove(3), 2},
        {"a delete of it", Delta().retain(4).remove(2), std::nullopt},
        {"a delete ending just before it", Delta().retain(3).remove(2), 3},
        {"a replacement before it", Delta().retain(1).insert(QStringLiteral("y")).remove(3), 3},
        {"formatting only", Delta().retain(10, {{QStringLiteral("bold"), true}}), 5},
        {"an empty change", Delta(), 5},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(richtext::transformPosition(row.change, 5), row.after) << row.name;
    }
}
