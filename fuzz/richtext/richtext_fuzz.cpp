// Feeds arbitrary text to the reader of stored rich-text documents and follows the document
// through the controller into its QTextDocument and back. The input is one stored document,
// or two separated by a NUL byte. It must never crash, hang or allocate without bound, and:
// - a readable document is a document (inserts only) that ends with a line break, and an
//   unreadable one is the empty document;
// - its JSON reads back to the same document;
// - loaded into a controller (laid out at a fixed width), the QTextDocument reads back to the
//   controller's document, with one position per UTF-16 unit and embed;
// - the change from the first document to the second, composed onto the first, gives the
//   second.

#include "fuzz_target.h"

#include "box_builder.h"

#include "richtext/controller.h"
#include "richtext/delta.h"

#include <QApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstring>

namespace {

// Documents in the shapes the application stores: every inline and line attribute, unknown
// keys, embeds with their data as JSON text (the box builder draws "box"; the others have no
// builder here), text outside the first Unicode plane.
const char *const kSeeds[] = {
    R"([{"insert":"Hello "},{"insert":"bold","attributes":{"bold":true}},{"insert":" and "},)"
    R"({"insert":"all","attributes":{"italic":true,"underline":true,"strike":true,)"
    R"("color":"#ff0000","background":"#00ff00","size":"large","font":"serif"}},)"
    R"({"insert":"\n"}])",
    R"([{"insert":"x"},{"insert":"2","attributes":{"sup":"sup"}},{"insert":" H"},)"
    R"({"insert":"2","attributes":{"sub":"sub"}},{"insert":"O "},)"
    R"({"insert":"noted","attributes":{"comment":{"id":"c1","text":"see"}}},{"insert":"\n"}])",
    R"([{"insert":"one"},{"insert":"\n","attributes":{"list":"bullet"}},{"insert":"two"},)"
    R"({"insert":"\n","attributes":{"list":"ordered"}},{"insert":"done"},)"
    R"({"insert":"\n","attributes":{"list":"checked"}},{"insert":"quote"},)"
    R"({"insert":"\n","attributes":{"blockquote":true,"align":"center","indent":2}}])",
    R"([{"insert":"a "},{"insert":{"box":"{\"w\":1}"}},{"insert":" b "},)"
    R"({"insert":{"fraction":"{\"latex\":\"\\\\frac{1}{2}\"}"},"attributes":{"bold":true}},)"
    R"({"insert":{"table":"{\"rows\":1,\"cols\":2,\"cells\":[[\"a\",\"b\"]]}"}},)"
    R"({"insert":{"image":"data:image/png;base64,iVBORw0KGgo="}},{"insert":"\n"}])",
    R"([{"insert":"\ud83d\ude00 smile \u00e9\n\n"},{"insert":{"box":{"not":"a string"}}},)"
    R"({"insert":"end"}])",
    R"([{"insert":"link","attributes":{"link":"https://example.invalid"}},{"insert":"\n"}])",
    R"([])",
    R"({"ops":[{"insert":"not an array\n"}]})",
    R"([{"retain":3},{"delete":1}])",
};

const char *const kPairs[][2] = {
    {R"([{"insert":"Hello world\n"}])",
     R"([{"insert":"Hello "},{"insert":"big","attributes":{"bold":true}},{"insert":" world\n"}])"},
    {R"([{"insert":"a"},{"insert":{"box":"1"}},{"insert":"b\n"}])",
     R"([{"insert":"a"},{"insert":"b\n","attributes":{"list":"bullet"}}])"},
};

void writeSeeds(const QString &folder)
{
    int n = 0;
    for (const char *seed : kSeeds) {
        fuzzWriteSeed(folder, QStringLiteral("seed%1").arg(n++), QByteArray(seed));
    }
    for (const auto &pair : kPairs) {
        fuzzWriteSeed(folder, QStringLiteral("seed%1").arg(n++),
                      QByteArray(pair[0]) + '\0' + QByteArray(pair[1]));
    }
}

richtext::Delta readDocument(const QByteArray &bytes)
{
    const richtext::StoredDocument stored = richtext::readStoredDocument(QString::fromUtf8(bytes));
    const richtext::Delta &document = stored.document;
    fuzzCheck(document.isDocument());
    if (!stored.readable) {
        fuzzCheck(document == richtext::Delta::emptyDocument());
    }
    fuzzCheck(!document.isEmpty());
    const richtext::Op &last = document.ops().last();
    fuzzCheck(last.isText() && last.text().endsWith(QLatin1Char('\n')));

    const std::optional<richtext::Delta> again = richtext::Delta::fromJson(document.toJson());
    fuzzCheck(again.has_value() && *again == document);
    return document;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    initializeFuzzTarget<QApplication>(argc, argv, writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype separator = input.indexOf('\0');
    const richtext::Delta first =
        readDocument(input.left(separator < 0 ? input.size() : separator));

    static BoxLog log;
    richtext::Controller controller;
    controller.registerEmbedBuilder(std::make_shared<BoxBuilder>(&log));
    controller.textDocument()->setTextWidth(300);
    controller.setDocument(first);
    fuzzCheck(controller.textDocument()->characterCount() == controller.length());
    fuzzCheck(controller.plainText().size() == controller.length());
    fuzzCheck(controller.readTextDocument() == controller.document());
    fuzzCheck(controller.textDocument()->size().height() > 0);

    if (separator >= 0) {
        const richtext::Delta second = readDocument(input.mid(separator + 1));
        const richtext::Delta change = richtext::Delta::diff(first, second);
        fuzzCheck(first.compose(change) == second);
    }
    return 0;
}
