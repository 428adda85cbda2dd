// A photograph of megabytes in every editor that inserts pictures: Insert Image shows that it is
// working and lets the event loop turn while the file is read, the bytes stored are the file's
// own, the picture is decoded once at the size it is drawn, and typing beside it neither decodes
// it again nor copies its text.

#include "held_workers.h"
#include "kit_fixture.h"
#include "picture_editors.h"

#include "controls/editor_toolbar.h"
#include "providers/embed_data.h"
#include "providers/image_embed.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "richtext/embed_builder.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// A noisy JPEG of about a megabyte: more than one piece for the reader, and large enough to be
// decoded on turns after its insertion.
QByteArray photograph()
{
    QImage image(1400, 1000, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = 0xff204080 ^ (random.generate() & 0x3f3f3f);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The position of the first picture in the document, or -1.
int picturePosition(const richtext::Controller &controller)
{
    int position = 0;
    for (const richtext::Op &op : controller.document().ops()) {
        if (op.isEmbed() && op.embed().type == kImageEmbed) {
            return position;
        }
        position += op.length();
    }
    return -1;
}

richtext::Embed pictureAt(const richtext::Controller &controller, int position)
{
    return controller.document().slice(position, position + 1).ops().first().embed();
}

using BigPicture = PictureEditorTest;

TEST_P(BigPicture, InsertsWhileTheWindowTurnsDecodesOnceAtTheDrawnSizeAndTypingCopiesNothing)
{
    MathInputKit *kit = openEditor();
    richtext::Controller *field = kit->activeController();
    ASSERT_NE(field, nullptr);
    const QByteArray bytes = photograph();
    ASSERT_GT(bytes.size(), 800 * 1024);
    const QString path = writeFile(u"photo.jpg"_s, bytes);
    kit->setImagePicker([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
    // Only this picture in the cache of decoded pictures.
    setImageCacheLimitForTesting(0);
    setImageCacheLimitForTesting(kDefaultImageCacheBytes);
    const int decodesBefore = imageDecodeCount();

    // Each turn of the event loop notes what the window shows.
    int turnsBeforeThePicture = 0;
    bool workingSignShown = false;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, &turn, [&] {
        if (pictures(*field) > 0) {
            return;
        }
        ++turnsBeforeThePicture;
        const QToolButton *button = kit->toolbar()->button(u"Insert Image"_s);
        workingSignShown =
            workingSignShown || (kit->isInsertingImage() && button && !button->isEnabled() &&
                                 button->findChild<QProgressBar *>());
    });
    // The file is read on a picture worker: while the workers are held, the event loop turns
    // and Insert Image shows that it is working.
    HeldWorkers held(pictureWorkers());
    turn.start();
    kit->toolbar()->button(u"Insert Image"_s)->click();
    EXPECT_TRUE(processUntil([&] { return turnsBeforeThePicture >= 3 && workingSignShown; }));
    EXPECT_EQ(pictures(*field), 0);
    held.release();

    ASSERT_TRUE(processUntil([&] {
        return pictures(*field) == 1 && !kit->isInsertingImage() &&
               imageDecodeCount() > decodesBefore;
    }));
    // Insert Image took no second picture and is ready again.
    QToolButton *idle = kit->toolbar()->button(u"Insert Image"_s);
    EXPECT_TRUE(idle->isEnabled());
    EXPECT_EQ(idle->findChild<QProgressBar *>(), nullptr);
    EXPECT_TRUE(m_snacks.messages().isEmpty());

    // Stored as picked: the URL's base64 is the file's own bytes.
    const int position = picturePosition(*field);
    ASSERT_GE(position, 0);
    const richtext::Embed embed = pictureAt(*field, position);
    const std::optional<ImageData> data = ImageData::fromJsonText(embed.dataText());
    ASSERT_TRUE(data);
    const QString prefix = u"data:image/jpg;base64,"_s;
    ASSERT_TRUE(data->url.startsWith(prefix));
    EXPECT_TRUE(QByteArray::fromBase64(QStringView(data->url).sliced(prefix.size()).toLatin1()) ==
                bytes);
    EXPECT_EQ(data->alt, u"photo"_s);

    // Decoded once, for the size it is drawn at, not at its own 1400 x 1000.
    ASSERT_TRUE(processUntil(
        [&] { return field->embedView(position)->cursorShape() == Qt::PointingHandCursor; }));
    EXPECT_EQ(imageDecodeCount(), decodesBefore + 1);
    const std::shared_ptr<richtext::EmbedView> view = field->embedView(position);
    const QSizeF drawn = view->size();
    EXPECT_NEAR(drawn.width() / (drawn.height() - 8), 1.4, 0.02);
    const qreal ratio = field->view()->devicePixelRatioF();
    const qint64 decodedBytes = imageCacheBytes() - data->url.size() * 2 - 1;
    EXPECT_GT(decodedBytes, 0);
    EXPECT_LE(decodedBytes, qint64(std::ceil(drawn.width() * ratio) + 1) *
                                qint64(std::ceil(drawn.height() * ratio)) * 4);

    // Typing just after it: nothing decoded or built again, and the picture's text is the one
    // inserted, not a copy made by a keystroke.
    ASSERT_TRUE(embed.text);
    const QChar *inserted = embed.text->constData();
    field->setCaret(position + 1);
    for (const char key : {'c', 'e', 'l', 'l', 's'}) {
        QTest::keyClick(field->view(), key);
        QApplication::processEvents();
    }
    ASSERT_TRUE(
        processUntil([&] { return field->plainText().mid(position + 1, 5) == u"cells"_s; }));
    EXPECT_EQ(imageDecodeCount(), decodesBefore + 1);
    EXPECT_EQ(field->embedView(position), view);
    const richtext::Embed typedBeside = pictureAt(*field, position);
    ASSERT_TRUE(typedBeside.text);
    EXPECT_EQ(typedBeside.text->constData(), inserted);
}

INSTANTIATE_TEST_SUITE_P(EveryEditorThatInsertsPictures, BigPicture,
                         testing::ValuesIn(pictureEditors()), pictureEditorName);

} // namespace
