// The package reader: entries by exact name, inflated once within the limits, strict UTF-8 and
// the hardened XML reader.

#include "docx/package.h"
#include "docx/xml_reader.h"
#include "docx_fixture.h"

#include <gtest/gtest.h>

using namespace DocxFixture;

namespace {

using Kind = docx::ReadError::Kind;

// Runs the callable and hands back the error carried by its ReadFailure. When nothing is thrown,
// the test is marked as failed but goes on with a default error, so the caller's own checks still
// run. Exceptions of other types pass through to the test framework.
template<typename F> docx::ReadError failureOf(F &&f)
{
    try {
        f();
    } catch (const docx::ReadFailure &failure) {
        return failure.error();
    }
    ADD_FAILURE() << "no ReadFailure";
    return {};
}

TEST(DocxPackageTest, FindsFileEntriesByTheirExactName)
{
    docx::Package package(zipArchive({
        {u"word/media/"_qs, {}},
        {u"word/media/a.png"_qs, "deflated bytes, deflated bytes, deflated bytes"},
        {u"word/media/b.png"_qs, "stored bytes", true},
        {u"word/Media/c.png"_qs, "c"},
    }));
    EXPECT_EQ(package.file(u"word/media/a.png"_qs, 100),
              QByteArray("deflated bytes, deflated bytes, deflated bytes"));
    EXPECT_EQ(package.file(u"word/media/b.png"_qs, 100), QByteArray("stored bytes"));
    // Each name is a near miss: the directory entry itself, a difference in case only, a missing
    // folder or an added slash. The last is the 16 characters of a real name plus a NUL, which a
    // comparison of C strings would cut off and wrongly match.
    for (const QString &name :
         {u"word/media/"_qs, u"word/media"_qs, u"word/media/c.png"_qs, u"Word/media/a.png"_qs,
          u"a.png"_qs, u"/word/media/a.png"_qs, QString(), u"word/media/a.png\u0000"_qs}) {
        EXPECT_FALSE(package.file(name, 100).has_value()) << name.toStdString();
    }
}

TEST(DocxPackageTest, InflatesAnEntryOnceAndCountsItOnce)
{
    docx::Limits limits;
    // Leaves room for one entry of 1000 bytes but not two, which would come to 2000. Were the
    // repeated reads of the first entry counted again, the second read would already pass 1500 and
    // throw.
    limits.inflatedTotal = 1500;
    docx::Package package(
        zipArchive({{u"one"_qs, QByteArray(1000, 'x')}, {u"two"_qs, QByteArray(1000, 'y')}}),
        limits);
    const QByteArray first = *package.file(u"one"_qs, 1000);
    for (int i = 0; i < 100; ++i) {
        const QByteArray again = *package.file(u"one"_qs, 1000);
        EXPECT_EQ(again.constData(), first.constData()); // shared, not inflated again
    }
    // A caller with a lower limit is refused the bytes already held.
    EXPECT_EQ(failureOf([&] { package.file(u"one"_qs, 999); }).kind, Kind::TooLarge);
    // The second entry would take the package past its total.
    EXPECT_EQ(failureOf([&] { package.file(u"two"_qs, 1000); }).kind, Kind::TooLarge);
}

TEST(DocxPackageTest, AnEntryPastItsLimitStopsWithinAChunkOfIt)
{
    // 16 MiB of zeros in a few kilobytes: inflation stops at the limit.
    const QByteArray archive = zipArchive({{u"bomb"_qs, QByteArray(16 << 20, '\0')}});
    // Shows that the refusal below depends on the inflated size: the archive itself is far smaller
    // than the 1 MiB limit passed to file().
    ASSERT_LT(archive.size(), 64 * 1024);
    docx::Package package(archive);
    const docx::ReadError error = failureOf([&] { package.file(u"bomb"_qs, 1 << 20); });
    EXPECT_EQ(error.kind, Kind::TooLarge);
    EXPECT_EQ(error.message, u"This document is too large to import."_qs);
    // Exactly at the limit is within it.
    docx::Package exact(archive);
    // Uses a fresh package so that the refused attempt above cannot influence this result.
    EXPECT_EQ(exact.file(u"bomb"_qs, 16 << 20)->size(), 16 << 20);
}

struct Utf8Case
{
    const char *name;
    QByteArray bytes;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const Utf8Case &c, std::ostream *os)
{
    *os << c.name;
}

class InvalidUtf8Test : public testing::TestWithParam<Utf8Case>
{};

TEST_P(InvalidUtf8Test, FailsThePart)
{
    const docx::ReadError error = failureOf([&] {
        // Construction alone must throw, as next() is never called. The closing tag follows the
        // tested bytes, so a truncated character there runs into a '<' and not into the end of the
        // part.
        docx::XmlReader(QByteArray("<a>") + GetParam().bytes + "</a>", u"word/document.xml"_qs,
                        256);
    });
    EXPECT_EQ(error.kind, Kind::Unreadable);
    EXPECT_EQ(error.message, u"This file could not be read as a Word document (.docx)."_qs);
}

// The Nul case passes its length of 3 because conversion from a plain literal would stop at the
// NUL. The case names become test name suffixes, so they must be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, InvalidUtf8Test,
                         testing::Values(Utf8Case{"Latin1", "caf\xe9"},
                                         Utf8Case{"Nul", QByteArray("a\0b", 3)},
                                         Utf8Case{"Overlong", "a\xc0\xaf"},
                                         Utf8Case{"Surrogate", "\xed\xa0\x80"},
                                         Utf8Case{"PastUnicode", "\xf4\x90\x80\x80"},
                                         Utf8Case{"TruncatedAtTheEnd", "ab\xe2\x82"},
                                         Utf8Case{"LoneContinuation", "\x80"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Joins every text piece of the part, whatever element it is in. A ReadFailure from the reader
// passes through, which lets failureOf wrap this function.
QString textOf(const QByteArray &part)
{
    docx::XmlReader reader(part, u"part"_qs, 256);
    QString text;
    while (reader.next()) {
        if (reader.isText()) {
            text += reader.text();
        }
    }
    return text;
}

TEST(DocxXmlReaderTest, ReadsUtf8WhateverTheDeclarationSays)
{
    const QByteArray content = "<a>caf\xc3\xa9 \xf0\x9f\x98\x80</a>";
    for (const QByteArray &start :
         {QByteArray(), QByteArray("\xef\xbb\xbf"), QByteArray("<?xml version=\"1.0\"?>"),
          QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>"),
          QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
          QByteArray("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-16\"?>")}) {
        // Equality also proves that a leading byte order mark does not turn up in the text.
        EXPECT_EQ(textOf(start + content), u"café 😀"_qs) << start.constData();
    }
}

TEST(DocxXmlReaderTest, ReadsNamesAndAttributesAsWritten)
{
    docx::XmlReader reader("<w:p xmlns:w=\"urn:w\"><w:r w:val=\"1\" val=\"2\"><![CDATA[a<b]]>"
                           "&amp;</w:r></w:p>",
                           u"part"_qs, 256);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.qualifiedName(), u"w:p");
    EXPECT_EQ(reader.localName(), u"p");
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.qualifiedName(), u"w:r");
    EXPECT_EQ(reader.depth(), 2);
    // Lookup goes by the name as written, prefix included, so w:val and val remain two separate
    // attributes.
    EXPECT_EQ(reader.attribute(u"w:val"), u"1");
    EXPECT_EQ(reader.attribute(u"val"), u"2");
    EXPECT_FALSE(reader.hasAttribute(u"x:val"));
    QString text;
    // The CDATA section and the entity may arrive as separate texts, so they are joined. The loop
    // ends on the first event that is not text, already consumed by next(), and the check after it
    // expects that to be the end of w:r.
    while (reader.next() && reader.isText()) {
        text += reader.text();
    }
    EXPECT_EQ(text, u"a<b&"_qs);
    EXPECT_TRUE(reader.isEndElement());
}

// A part several chunks long whose texts and attribute values hold characters of one to four
// bytes, shifted by a few bytes each time, so that chunk ends fall inside a character, a name,
// an attribute value and a text in turn.
TEST(DocxXmlReaderTest, ReadsAPartOfManyChunksAsOne)
{
    const QString word = u"a\u00e9\u20ac\U0001F600"_qs; // 1, 2, 3 and 4 bytes in UTF-8
    for (int shift = 0; shift < 8; ++shift) {
        // Spaces inside the start tag are legal XML and move every later byte along by one per
        // round without changing the expected content.
        QByteArray part =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><doc" + QByteArray(shift, ' ') + ">";
        QString expectedText;
        QStringList expectedValues;
        // The lengths vary with i, and i itself is part of both strings, so a lost, repeated or
        // swapped element shows up. For i = 9 the value is two copies of the word and then 9,
        // while the text is 9 and then five copies.
        for (int i = 0; part.size() < 4 * docx::XmlReader::chunkSize; ++i) {
            const QString value = word.repeated(i % 7) + QString::number(i);
            const QString text = QString::number(i) + word.repeated(i % 5 + 1);
            part += QStringLiteral("<w:element w:value=\"%1\">%2</w:element>")
                        .arg(value, text)
                        .toUtf8();
            expectedValues << value;
            expectedText += text;
        }
        part += "</doc>";

        docx::XmlReader reader(part, u"part"_qs, 256);
        QString text;
        QStringList values;
        while (reader.next()) {
            if (reader.isText()) {
                text += reader.text();
            } else if (reader.isStartElement() && reader.qualifiedName() == u"w:element") {
                values << reader.attribute(u"w:value").toString();
            }
        }
        ASSERT_EQ(values, expectedValues) << "shift " << shift;
        ASSERT_EQ(text, expectedText) << "shift " << shift;

        // Cut short or broken in its last chunk, the same part fails as before.
        EXPECT_EQ(failureOf([&] { textOf(part.chopped(3)); }).kind, Kind::Unreadable);
        QByteArray broken = part;
        // The part ends in 18 bytes of closing tags, so 20 bytes from the end lies two bytes into
        // the four-byte character that closes the last text. The insertion thus breaks both the
        // encoding and the markup.
        broken.insert(broken.size() - 20, "<");
        EXPECT_EQ(failureOf([&] { textOf(broken); }).kind, Kind::Unreadable);
    }
}

TEST(DocxXmlReaderTest, RefusesNestingPastTheLimitOnly)
{
    auto nested = [](int depth) -> QByteArray {
        return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
    };
    auto readAll = [](const QByteArray &text) {
        docx::XmlReader reader(text, u"part"_qs, 256);
        int deepest = 0;
        while (reader.next()) {
            deepest = std::max(deepest, reader.depth());
        }
        return deepest;
    };
    // The root element counts as depth 1, so 256 nested elements reach exactly 256, the last depth
    // allowed, and one more is refused.
    EXPECT_EQ(readAll(nested(256)), 256);
    EXPECT_EQ(failureOf([&] { readAll(nested(257)); }).kind, Kind::Unreadable);
}

} // namespace
