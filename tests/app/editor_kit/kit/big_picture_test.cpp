// A photograph of megabytes in every editor that inserts pictures: Insert Image shows that it is
// working and lets the event loop turn while the file is read, the bytes stored are the file's
// own, the picture is decoded once at the size it is drawn, and typing beside it neither decodes
// it again nor copies its text. Photographs inserted one after another into several boxes each
// arrive whole, one still being copied included.

#include "held_workers.h"
#include "kit_fixture.h"
#include "picture_editors.h"

#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/objective_question_editor.h"
#include "providers/embed_data.h"
#include "providers/image_embed.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "richtext/embed_builder.h"
#include "richtext/focus_node.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <array>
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

// A photograph of its own for each seed: noise over a colour, some megabyte as a JPEG.
QByteArray photograph(quint32 seed)
{
    QImage image(1200, 900, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = (0xff000000 | seed * 0x404040) ^ (random.generate() & 0x3f3f3f);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// The bytes of the only picture in a field, or none.
std::optional<QByteArray> pictureBytes(const richtext::Controller &controller)
{
    const int position = picturePosition(controller);
    if (position < 0) {
        return std::nullopt;
    }
    const std::optional<ImageData> data =
        ImageData::fromJsonText(pictureAt(controller, position).dataText());
    if (!data) {
        return std::nullopt;
    }
    const qsizetype comma = data->url.indexOf(u',');
    return QByteArray::fromBase64(QStringView(data->url).sliced(comma + 1).toLatin1());
}

using ThreePictures = PictureEditorTest;

// Three photographs, one after another, into the question, option A and option B, the teacher
// moving on and typing in each box while the pictures before are still read and decoded; the
// third is picked while the program that copies it has written only part of it. Each box takes
// only a whole picture: the third is refused, saying so, and goes in whole once it is all there;
// each box holds its own picture, draws it, and keeps what was typed.
TEST_P(ThreePictures, InsertedOneAfterAnotherIntoThreeBoxesEachArriveWholeAndShow)
{
    MathInputKit *kit = openEditor();
    auto *editor = qobject_cast<ObjectiveQuestionEditor *>(m_navigator.currentWidget());
    ASSERT_NE(editor, nullptr);
    const std::array<richtext::Controller *, 3> fields{
        editor->questionController(), editor->optionController(0), editor->optionController(1)};
    const std::array<richtext::FocusNode *, 3> focus{
        editor->questionFocus(), editor->optionFocus(0), editor->optionFocus(1)};
    std::array<QByteArray, 3> photos;
    std::array<QString, 3> paths;
    for (int i = 0; i < 3; ++i) {
        photos[i] = photograph(quint32(i + 1));
        ASSERT_GT(photos[i].size(), 300 * 1024);
        // The third is still being copied: its first half is on disk.
        paths[i] = writeFile(u"photo%1.jpg"_s.arg(i),
                             i < 2 ? photos[i] : photos[i].left(photos[i].size() / 2));
    }
    const auto insertInto = [&](int i) {
        QWidget *box = focus[i]->widget();
        ASSERT_NE(box, nullptr);
        box->setFocus();
        ASSERT_TRUE(processUntil([&] { return kit->activeController() == fields[i]; }));
        QTest::keyClicks(box, u"Look"_s);
        const QString path = paths[i];
        kit->setImagePicker([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
        QToolButton *insert = kit->toolbar()->button(u"Insert Image"_s);
        ASSERT_TRUE(processUntil([insert] { return insert->isEnabled(); }));
        insert->click();
        // On as soon as the insertion has ended: the pictures before are still decoding.
        ASSERT_TRUE(processUntil(
            [&] { return pictures(*fields[i]) == 1 || !m_snacks.messages().isEmpty(); }));
        QTest::keyClicks(box, u" here"_s);
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        insertInto(i);
    }
    EXPECT_EQ(
        m_snacks.messages(),
        QStringList{u"\u201Cphoto2.jpg\u201D is damaged or incomplete and cannot be inserted"_s});
    EXPECT_EQ(pictures(*fields[2]), 0);
    // The copy has ended: the same file goes in whole.
    writeFile(u"photo2.jpg"_s, photos[2]);
    m_snacks.clear();
    insertInto(2);
    EXPECT_TRUE(m_snacks.messages().isEmpty()) << m_snacks.lastMessage().toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pictures(*fields[i]), 1);
        EXPECT_TRUE(pictureBytes(*fields[i]) == photos[i]) << "the box holds its own picture";
        const int position = picturePosition(*fields[i]);
        ASSERT_GE(position, 0);
        EXPECT_TRUE(processUntil([&] {
            return fields[i]->embedView(position)->cursorShape() == Qt::PointingHandCursor;
        })) << "the picture is drawn";
        EXPECT_FALSE(
            dynamic_cast<richtext::ErrorEmbedView *>(fields[i]->embedView(position).get()));
        EXPECT_TRUE(fields[i]->plainText().contains(u"Look"_s));
        EXPECT_TRUE(fields[i]->plainText().contains(u"here"_s));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEditorWithOptions, ThreePictures,
                         testing::Values(pictureEditors().at(0), pictureEditors().at(2)),
                         pictureEditorName);

} // namespace
