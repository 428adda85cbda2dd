// Feeds arbitrary bytes to both Word importers, as a whole package or as the main part of a
// package built around them (with pictures to refer to). Every input gives a result or a read
// error, never a crash, a hang or an unbounded allocation, and every result keeps the
// importers' own rules.

#include "../support/fuzz_target.h"

#include "docx_fixture.h"
#include "import/word_essay_importer.h"
#include "import/word_exam_importer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <zlib.h>

#include <cstdint>

using namespace DocxFixture;

namespace {

// The first two targets match the entries of media(). The third climbs out of its folder and has
// no entry there, so a seed can refer to a picture that media() does not supply.
const QString kRelationships =
    relationship(QStringLiteral("rId1"), QStringLiteral("media/a.png")) +
    relationship(QStringLiteral("rId2"), QStringLiteral("media/b.gif")) +
    relationship(QStringLiteral("rId3"), QStringLiteral("../outside.png"));

// The contents are only the letters PNG and GIF, not real images; they give the relationships
// something to find.
const QList<Entry> &media()
{
    static const QList<Entry> entries{{QStringLiteral("word/media/a.png"), "PNG", true},
                                      {QStringLiteral("word/media/b.gif"), "GIF", true}};
    return entries;
}

// Appends the lowest bytes of value, least significant first, as ZIP stores its numbers:
// 0x04034b50 in 4 bytes becomes 50 4b 03 04, and 20 in 2 bytes becomes 14 00.
void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.append(char((value >> (8 * i)) & 0xff));
    }
}

// A ZIP archive of stored entries, written by hand: libzip's writer sets up a compressor for
// every archive, which would cost more than the reading that is fuzzed.
QByteArray storedArchive(const QList<Entry> &entries)
{
    // Local headers and contents gather in out while the central directory grows beside it, so a
    // single pass over the entries is enough; the directory is appended after the last entry.
    QByteArray out;
    QByteArray directory;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // The checksum has to match the contents, or a reader that verifies it would refuse the
        // entry before the importers saw its bytes.
        const quint32 crc = quint32(crc32(
            0, reinterpret_cast<const Bytef *>(entry.bytes.constData()), uInt(entry.bytes.size())));
        // Taken before the local header is written, because the central record must point at the
        // start of that header.
        const quint32 offset = quint32(out.size());
        // The local and central headers share most fields in the same order, so one lambda writes
        // both; the central one has extra fields near its start and end. Without the name, a local
        // header comes to 30 bytes and a central one to 46.
        auto header = [&](QByteArray &to, bool central) {
            putLe(to, central ? 0x02014b50 : 0x04034b50, 4);
            if (central) {
                putLe(to, 20, 2); // made by
            }
            putLe(to, 20, 2); // version needed
            putLe(to, 0, 2);  // flags
            putLe(to, 0, 2);  // stored
            putLe(to, 0, 4);  // time and date
            putLe(to, crc, 4);
            // Compressed size, then uncompressed size: equal, since the contents are stored as
            // they are.
            putLe(to, quint32(entry.bytes.size()), 4);
            putLe(to, quint32(entry.bytes.size()), 4);
            putLe(to, quint32(name.size()), 2);
            putLe(to, 0, 2); // extra field
            if (central) {
                putLe(to, 0, 2); // comment
                putLe(to, 0, 2); // disk
                putLe(to, 0, 2); // internal attributes
                putLe(to, 0, 4); // external attributes
                putLe(to, offset, 4);
            }
            to.append(name);
        };
        header(out, false);
        out.append(entry.bytes);
        header(directory, true);
    }
    // Has to be read before the directory is appended, while out still ends where the directory
    // will begin.
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    // The end record, 22 bytes in all, by which a reader finds the directory. The 4 zero bytes
    // after the signature are two 2-byte disk numbers, the entry count is written once for this
    // disk and once in total, and the last zero says that no comment follows.
    putLe(out, 0x06054b50, 4);
    putLe(out, 0, 4);
    putLe(out, quint32(entries.size()), 2);
    putLe(out, quint32(entries.size()), 2);
    putLe(out, quint32(directory.size()), 4);
    putLe(out, directoryOffset, 4);
    putLe(out, 0, 2);
    return out;
}

// A package whose main part holds the bytes as they are.
QByteArray aroundMainPart(const QByteArray &mainPart)
{
    // Built once and reused, as this runs for every input of the main-part kind.
    static const QByteArray relationships = relationshipsXml(kRelationships).toUtf8();
    QList<Entry> entries{{QStringLiteral("word/document.xml"), mainPart},
                         {QStringLiteral("word/_rels/document.xml.rels"), relationships}};
    entries += media();
    return storedArchive(entries);
}

// Documents like those the tests read: questions, options, answers, bold runs, breaks, lists,
// pictures, equations and a text box.
QStringList seedBodies()
{
    const QString options = para(QStringLiteral("A) Paris"), true) +
                            para(QStringLiteral("B) Rome")) + para(QStringLiteral("C) Oslo")) +
                            para(QStringLiteral("D) Bern"));
    return {
        para(QStringLiteral("Biology Paper")) + para(QStringLiteral("1. Capital of France?")) +
            options + para(QStringLiteral("Q2) Which?")) + options +
            para(QStringLiteral("Answer: (b)")),
        paragraph(run(QStringLiteral("Q1) Solve ")) + equation({QStringLiteral("x=2")}) +
                  drawing(QStringLiteral("rId1"))) +
            paragraph(
                rawRun(QStringLiteral("<w:b/>"), lineBreak() + text(QStringLiteral("A) yes")))) +
            paragraph(vmlPicture(QStringLiteral("rId2"))),
        listItem(QStringLiteral("What colour?"), 0) + listItem(QStringLiteral("Red"), 1) +
            listItem(QStringLiteral("Blue"), 1) +
            paragraph(run(QStringLiteral("off")), numbering(0, QStringLiteral("0"))),
        para(QStringLiteral("Question 1: Discuss erosion.")) +
            paragraph(rawRun(QString(), text(QStringLiteral("Line1")) + lineBreak() +
                                            text(QStringLiteral("Line2")))) +
            para(QStringLiteral("Q 2 Define osmosis.")) +
            paragraph(drawing(QStringLiteral("rId3"))),
        paragraph(
            run(QStringLiteral("1) Box")) +
            QStringLiteral("<w:r><mc:AlternateContent><mc:Choice><w:drawing><w:txbxContent>") +
            para(QStringLiteral("inside")) +
            QStringLiteral("</w:txbxContent></w:drawing></mc:Choice><mc:Fallback>") +
            para(QStringLiteral("inside")) +
            QStringLiteral("</mc:Fallback></mc:AlternateContent></w:r>")),
    };
}

// Writes each body twice, as a whole package and as a bare main part, so both input modes start
// from well-formed documents. Five bodies give seed0 to seed9, with whole packages at the even
// numbers.
void writeSeeds(const QString &directory)
{
    QDir().mkpath(directory);
    int n = 0;
    auto write = [&](char mode, const QByteArray &bytes) {
        QFile file(directory + QStringLiteral("/seed%1").arg(n++));
        fuzzCheck(file.open(QIODevice::WriteOnly));
        // The mode byte goes first because LLVMFuzzerTestOneInput() takes it off again: 0 there
        // means a whole package, 1 a main part.
        file.write(QByteArray(1, mode) + bytes);
    };
    for (const QString &body : seedBodies()) {
        write(0, docxFile(body, kRelationships, media()));
        write(1, documentXml(body).toUtf8());
    }
}

// Text that is not valid JSON parses to a null document, which is not an array, so it fails here
// too. Only the outermost form is checked; an empty array passes.
bool isDeltaList(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).isArray();
}

} // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initializeFuzzTarget(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An empty input lacks even the mode byte, and size - 1 below would wrap round.
    if (size < 1) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Only the lowest bit counts, so every value of the first byte picks a mode: 0x02 passes the
    // rest on as a package, 0x03 wraps it as a main part.
    const QByteArray package = data[0] & 1 ? aroundMainPart(rest) : rest;
    // Small limits keep every input within the fuzzer's memory limit.
    docx::Limits limits;
    // These come to 262,144 for the main part, 65,536 each for relationships and an image, and
    // 1,048,576 for the inflated total, four times the main part's limit.
    limits.documentPart = 256 << 10;
    limits.relationships = 1 << 16;
    limits.image = 1 << 16;
    limits.inflatedTotal = 1 << 20;

    const auto exam = WordExamImporter().parseDocx(package, limits);
    if (exam.ok()) {
        const ParsedExamResult &result = exam.result();
        // Worked out anew from the issues, to be compared with the flag the importer set.
        bool blocking = false;
        for (const ParsedQuestionIssue &issue : result.issues) {
            blocking = blocking || issue.isBlocking();
            // Zero is an allowed question number; a negative one is not.
            fuzzCheck(issue.questionNumber >= 0 && !issue.message.isEmpty());
        }
        fuzzCheck(result.hasBlockingIssues == blocking);
        for (const Question &question : result.questions) {
            // The presence of options is checked first because the checks below reach into them.
            fuzzCheck(question.type == QStringLiteral("normal") && question.options.has_value());
            // The size check is needed as well: contains() also accepts an empty string and runs
            // such as "AB".
            fuzzCheck(QStringLiteral("ABCDEF").contains(question.correctanswer) &&
                      question.correctanswer.size() == 1);
            // "F" stands for a question without a usable answer: exactly those questions must be
            // marked incomplete.
            fuzzCheck(question.iscomplete == (question.correctanswer != QStringLiteral("F")));
            // The flag for a fifth option must agree with whether option e is there.
            fuzzCheck(question.iseanoption == question.options->e.has_value());
            fuzzCheck(isDeltaList(question.question) && isDeltaList(*question.options->a));
        }
    } else {
        // A refused package must say why; an error with an empty message counts as a failure.
        fuzzCheck(!exam.error().message.isEmpty());
    }

    // The same package and limits go to the second importer, whatever the first made of them, so
    // one input exercises both.
    const auto essay = WordEssayImporter().parseDocx(package, limits);
    if (essay.ok()) {
        const ParsedEssayResult &result = essay.result();
        // Errors are flagged exactly when no item was found, and then there is exactly one issue;
        // a result with items carries none.
        fuzzCheck(result.hasErrors == result.items.isEmpty());
        fuzzCheck(result.issues.size() == (result.hasErrors ? 1 : 0));
        for (const EssayParsedItem &item : result.items) {
            fuzzCheck(isDeltaList(item.questionJson));
        }
    }
    return 0;
}
