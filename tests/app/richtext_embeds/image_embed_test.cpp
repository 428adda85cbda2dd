/*
 * Follows a picture from a picked file or a data URL into a document, then into a drawn view and
 * the enlarged view opened by a click. Small pictures are drawn at once, while large ones go
 * through pictureWorkers(), which the tests hold with HeldWorkers to look at the state before a
 * decode finishes. Decoded pictures are cached across tests, so the tests that count decodes use
 * pictures of their own and compare imageDecodeCount() with a value read beforehand. Work must be
 * held before a viewer is built or clicked, and released before its result is awaited.
 */
#include "held_workers.h"
#include "providers/embed_data.h"
#include "providers/image_embed.h"
#include "richtext/controller.h"
#include "richtext/viewer.h"
#include "ui/navigator.h"
#include "utils/raster_image.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Encodes a plain red picture in memory; the buffer writes into bytes, which is declared first and
// so outlives it.
QByteArray pngBytes(int width = 4, int height = 2)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The file is closed by its destructor on return, so the content is flushed to disk before the
// caller hands the path on.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Stands in for the file dialog: a path is a pick, nullopt a cancel. The lambda is a coroutine
// that reads path from its own capture, so the ImagePicker has to live until the task has
// finished.
ImagePicker pickerOf(std::optional<QString> path)
{
    return [path]() -> QCoro::Task<std::optional<QString>> {
        co_return path;
    };
}

// An embed takes one position, so a slice of length 1 holds just the picture. Data that cannot be
// read gives an empty ImageData, which then fails the caller's comparisons.
ImageData imageAt(const richtext::Controller &controller, int position)
{
    const richtext::Delta piece = controller.document().slice(position, position + 1);
    EXPECT_TRUE(!piece.isEmpty() && piece.ops().first().isEmbed());
    return ImageData::fromJsonText(piece.ops().first().embed().dataText()).value_or(ImageData());
}

// A viewer at a font 10 pixels high (pictures 60 high) showing a picture of each URL.
std::unique_ptr<richtext::Viewer> viewerOf(const QStringList &urls)
{
    auto viewer = std::make_unique<richtext::Viewer>();
    QFont font = viewer->font();
    font.setPixelSize(10);
    // Pictures are drawn six times as high as the font, so 10 pixels give the height of 60 that
    // the expected sizes build on.
    viewer->document()->setDefaultFont(font);
    viewer->registerEmbedBuilder(std::make_shared<ImageEmbedBuilder>());
    richtext::Delta document;
    for (const QString &url : urls) {
        // With nothing between the pictures, the one for urls[n] sits at position n, which is the
        // position the tests pass to embedView().
        document.insert(
            richtext::Embed(kImageEmbed, ImageData{url, QStringLiteral("p")}.toJsonText()));
    }
    document.insert(QStringLiteral("\n"));
    viewer->showDocument(document);
    return viewer;
}

} // namespace

// Covers where the picture lands, where the caret goes, and how the file name supplies the media
// type and the alt text.
TEST(ImageEmbed, InsertsThePickedFileAsADataUrl)
{
    QTemporaryDir dir;
    const QByteArray bytes = pngBytes();
    richtext::Controller controller;
    controller.replaceText(0, 0, QStringLiteral("abcdef"));
    // A range selected from 4 back to 2: the picture goes in at the base, the text stays.
    controller.setSelection({4, 2});
    QCoro::waitFor(insertImageFromDevice(
        &controller, pickerOf(writeFile(dir, QStringLiteral("photo.final.png"), bytes))));
    // U+FFFC is the character that stands for an embed in the plain text. The base is 4, so it
    // follows "abcd", and the caret ends one position later, at 5.
    EXPECT_EQ(controller.plainText(),
              QString(QStringLiteral("abcd")) + QChar(0xFFFC) + QStringLiteral("ef\n"));
    EXPECT_EQ(controller.selection(), richtext::Selection::collapsed(5));
    const ImageData data = imageAt(controller, 4);
    EXPECT_EQ(data.url,
              QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()));
    // The alt text stops at the first dot of "photo.final.png", while the media type comes from
    // the last part, "png".
    EXPECT_EQ(data.alt, QStringLiteral("photo"));

    // Without a dot in the name, "scan" serves both as the media subtype and as the alt text.
    controller.setCaret(0);
    QCoro::waitFor(insertImageFromDevice(&controller,
                                         pickerOf(writeFile(dir, QStringLiteral("scan"), bytes))));
    const ImageData scan = imageAt(controller, 0);
    EXPECT_TRUE(scan.url.startsWith(QLatin1String("data:image/scan;base64,")));
    EXPECT_EQ(scan.alt, QStringLiteral("scan"));
}

TEST(ImageEmbed, CancelOrUnreadableFileChangesNothing)
{
    QTemporaryDir dir;
    richtext::Controller controller;
    // waitFor() runs an event loop until the task is done, so the document can be checked straight
    // after it.
    QCoro::waitFor(insertImageFromDevice(&controller, pickerOf(std::nullopt)));
    QCoro::waitFor(
        insertImageFromDevice(&controller, pickerOf(dir.filePath(QStringLiteral("gone.png")))));
    EXPECT_FALSE(
        QCoro::waitFor(insertImageFile(&controller, dir.filePath(QStringLiteral("gone.png")))));
    // A file larger than the limit is refused before it is read.
    QFile big(dir.filePath(QStringLiteral("big.png")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize() gives the file its length without any picture data being written, one byte over the
    // limit.
    ASSERT_TRUE(big.resize(kMaxImageFileBytes + 1));
    big.close();
    EXPECT_FALSE(QCoro::waitFor(insertImageFile(&controller, big.fileName())));
    // Checked once after the four attempts: none may have changed the text or marked the document
    // as modified.
    EXPECT_EQ(controller.document(), richtext::Delta::emptyDocument());
    EXPECT_FALSE(controller.isModifiedSinceLoad());
}

TEST(ImageEmbed, DecodesEachUrlOnceAndOnlyDataImageUrls)
{
    const QString url =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(6, 3).toBase64());
    // The count runs on across tests, so only its difference tells something. No other test here
    // uses a 6 x 3 picture, so the first call has to decode.
    const int before = imageDecodeCount();
    const DecodedImage first = imageFromDataUrl(url);
    const DecodedImage second = imageFromDataUrl(url);
    EXPECT_FALSE(first.image.isNull());
    EXPECT_EQ(first.image.size(), QSize(6, 3));
    EXPECT_EQ(imageDecodeCount(), before + 1) << "the same picture is decoded once";
    // Equal cache keys mean that both images refer to the same pixel data, not merely to pixels
    // that look alike.
    EXPECT_EQ(first.image.cacheKey(), second.image.cacheKey());

    const QString base64 = QString::fromLatin1(pngBytes().toBase64());
    const QString refused[] = {
        base64,                                            // no comma: not a data URL
        QStringLiteral("https://example.org/a.png"),       // never fetched
        QStringLiteral("file:///etc/passwd"),              //
        QStringLiteral("data:text/html;base64,") + base64, // not an image type
        QStringLiteral("data:image/png,") + base64,        // not base64-marked
        QStringLiteral("data:image/png;base64,@@@"),       // not base64
        QStringLiteral("data:image/png;base64,") +
            QString::fromLatin1(QByteArray("not a picture").toBase64()),
    };
    // Each refusal must give both a null image and a reason, since callers have the error text to
    // show.
    for (const QString &bad : refused) {
        const DecodedImage decoded = imageFromDataUrl(bad);
        EXPECT_TRUE(decoded.image.isNull()) << bad.left(40).toStdString();
        EXPECT_FALSE(decoded.error.isEmpty());
    }
}

TEST(ImageEmbed, OversizedPicturesAreRefusedBeforeDecoding)
{
    // A small file that declares a huge picture.
    QImage wide(kMaxPictureSide + 1, 1, QImage::Format_Mono);
    // A new QImage has undefined pixels; filling them with one value makes the content fixed and
    // lets the row shrink to a small file.
    wide.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    const DecodedImage decoded = imageFromDataUrl(QStringLiteral("data:image/png;base64,") +
                                                  QString::fromLatin1(bytes.toBase64()));
    EXPECT_TRUE(decoded.image.isNull());
    // The word tells a refusal over size from a decode that was tried and failed.
    EXPECT_TRUE(decoded.error.contains(QLatin1String("limit")));
}

TEST(ImageEmbed, BuilderDrawsSixTimesTheFontSizeAndOpensTheEnlargedView)
{
    const QString url =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(40, 20).toBase64());
    Navigator navigator;
    // The viewer leaves its unique_ptr because the navigator takes its root page as a raw pointer.
    // The second URL is a web address, to get an embed that cannot be drawn as a picture.
    richtext::Viewer *viewer = viewerOf({url, QStringLiteral("https://x/y.png")}).release();
    navigator.setRoot(viewer);
    navigator.resize(900, 700);
    navigator.show();
    // The click below needs a window that is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));

    richtext::Controller *controller = viewer->controller();
    const auto view = controller->embedView(0);
    ASSERT_TRUE(view);
    // The 40 x 20 picture scaled to a height of 60 is 60 * 40 / 20 = 120 wide; the view adds 8 to
    // the height.
    EXPECT_EQ(view->size(), QSizeF(120, 60 + 8));
    EXPECT_EQ(view->cursorShape(), Qt::PointingHandCursor);
    EXPECT_TRUE(dynamic_cast<richtext::ErrorEmbedView *>(controller->embedView(1).get()))
        << "a web URL is drawn as the error view";
    EXPECT_EQ(controller->plainTextWithEmbeds(), QStringLiteral("<image><image>\n"));

    // The caret rectangle at position 0 marks the left edge of the first picture, so 30 pixels to
    // its right is well inside the 120 it covers.
    QTextCursor cursor(viewer->document());
    cursor.setPosition(0);
    const QRect caret = viewer->cursorRect(cursor);
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {},
                      QPoint(caret.left() + 30, caret.center().y()));
    EXPECT_TRUE(navigator.isDialogOpen());
    auto *enlarged = qobject_cast<EnlargedImageView *>(navigator.currentWidget());
    ASSERT_TRUE(enlarged);
    // The zoom is held between 0.5 and 4: 10 is cut to 4, and 0.1 is raised to 0.5.
    enlarged->setZoom(10);
    EXPECT_EQ(enlarged->zoom(), 4.0);
    enlarged->setZoom(0.1);
    EXPECT_EQ(enlarged->zoom(), 0.5);
}

namespace {

// A picture whose data text is long enough to be decoded on a picture worker: noise, which PNG
// cannot shrink, 2 wide for each 1 high. Each seed makes a picture of its own, never cached yet.
QString largePictureUrl(quint32 seed)
{
    // Three random bytes for each of 400 x 200 pixels make about 240,000 bytes, or some 320,000
    // characters of base64, which is above the 262,144 the worker test asks for.
    QImage image(400, 200, QImage::Format_RGB32);
    // The same seed gives the same picture again, so each test keeps to seeds no other test uses;
    // a repeated one could be served from the cache.
    QRandomGenerator random(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // RGB32 expects the top byte to be 0xff, so only the three colour bytes are left
            // random.
            line[x] = 0xff000000 | random.generate();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The size of a view whose picture is not decoded yet: same height as a drawn one but 80 wide, so
// the width shows which state it is in.
const QSizeF kPlaceholder(80, 60 + 8);
// 400 x 200 at a height of 60 gives a width of 120.
const QSizeF kDrawn(120, 60 + 8);

} // namespace

TEST(ImageEmbed, LargePicturesDecodeOnAPictureWorkerWhileTheWindowTurns)
{
    const QString url = largePictureUrl(1);
    ASSERT_GT((ImageData{url, {}}.toJsonText().size()), 256 * 1024);
    // Held before the viewer exists, so its decode cannot finish before the placeholder is looked
    // at.
    HeldWorkers held(pictureWorkers());
    const std::unique_ptr<richtext::Viewer> viewer = viewerOf({url});
    const auto view = viewer->controller()->embedView(0);
    ASSERT_TRUE(view);
    // With the workers held, many turns of the event loop draw only the placeholder.
    QTest::qWait(100);
    EXPECT_EQ(view->size(), kPlaceholder);
    // The placeholder keeps the text cursor; the hand appears once there is a picture to click.
    EXPECT_EQ(view->cursorShape(), Qt::IBeamCursor);
    held.release();
    // The result arrives through the event loop, so the size is polled while events run, for 10
    // seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->size() == kDrawn; }, 10000));
    EXPECT_EQ(view->cursorShape(), Qt::PointingHandCursor);
    // Drawn from the cache the next time, without a decode.
    const int decodes = imageDecodeCount();
    const std::unique_ptr<richtext::Viewer> again = viewerOf({url});
    const auto second = again->controller()->embedView(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->size() == kDrawn; }, 10000));
    EXPECT_EQ(imageDecodeCount(), decodes);
}

TEST(ImageEmbed, TheEnlargedViewOfALargePictureIsDecodedOnAPictureWorker)
{
    Navigator navigator;
    richtext::Viewer *viewer = viewerOf({largePictureUrl(2)}).release();
    navigator.setRoot(viewer);
    navigator.resize(900, 700);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    const auto view = viewer->controller()->embedView(0);
    // The drawn picture has to be there before the workers are held, or the click would land on
    // the placeholder.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->size() == kDrawn; }, 10000));

    HeldWorkers held(pictureWorkers());
    QTextCursor cursor(viewer->document());
    cursor.setPosition(0);
    const QRect caret = viewer->cursorRect(cursor);
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {},
                      QPoint(caret.left() + 30, caret.center().y()));
    QTest::qWait(50);
    // The click has been handled by now, yet the dialog must wait: the enlarged picture needs a
    // decode of its own, which the held workers cannot run.
    EXPECT_FALSE(navigator.isDialogOpen());
    held.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return navigator.isDialogOpen(); }, 10000));
    auto *enlarged = qobject_cast<EnlargedImageView *>(navigator.currentWidget());
    ASSERT_TRUE(enlarged);
}

// Two views of one large picture at one size (two editors open on it), the second asked for while
// the first one's decode runs, share that decode; a view gone meanwhile drops what it gets and the
// other still shows the picture.
TEST(ImageEmbed, ViewsOfOneLargePictureShareOneDecode)
{
    struct Case
    {
        const char *name;
        bool firstGone;
    };
    const Case cases[] = {{"both views shown", false}, {"the first view gone meanwhile", true}};
    quint32 seed = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The seed is raised first, so the cases use 21 and 22 and the second does not find the
        // first one's picture in the cache.
        const QString url = largePictureUrl(++seed);
        const int decodes = imageDecodeCount();
        HeldWorkers held(pictureWorkers());
        std::unique_ptr<richtext::Viewer> first = viewerOf({url});
        const std::unique_ptr<richtext::Viewer> second = viewerOf({url});
        // A weak pointer, because a shared one would keep the view alive after its viewer is gone
        // and defeat the second case.
        const std::weak_ptr<richtext::EmbedView> firstView = first->controller()->embedView(0);
        const auto secondView = second->controller()->embedView(0);
        if (c.firstGone) {
            // Must come before the release, so that the view which asked first is gone when the
            // decode ends.
            first.reset();
        }
        held.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return secondView->size() == kDrawn; }, 10000));
        if (first) {
            // lock() cannot give null here, as the first viewer still exists and keeps its view.
            EXPECT_TRUE(QTest::qWaitFor([&] { return firstView.lock()->size() == kDrawn; }, 10000));
        }
        // One decode in both cases: the second view starts none of its own, and losing the first
        // neither cancels the decode nor repeats it.
        EXPECT_EQ(imageDecodeCount(), decodes + 1);
    }
}

TEST(ImageEmbed, AViewGoneWhileItsPictureDecodesIsLeftAlone)
{
    // The viewer (with its controller) closed, or given another document, while the picture is
    // read or decoded.
    struct Case
    {
        const char *name;
        bool closeViewer;
    };
    const Case cases[] = {{"viewer closed", true}, {"another document shown", false}};
    quint32 seed = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldWorkers held(pictureWorkers());
        std::unique_ptr<richtext::Viewer> viewer = viewerOf({largePictureUrl(++seed)});
        std::weak_ptr<richtext::EmbedView> view = viewer->controller()->embedView(0);
        // Shows that the view did exist, so that its expiry below is caused by the closing or the
        // new document.
        ASSERT_FALSE(view.expired());
        if (c.closeViewer) {
            viewer.reset();
        } else {
            // The viewer and its controller stay, and only the document with its embed is
            // replaced.
            viewer->showDocument(richtext::Delta().insert(QStringLiteral("text\n")));
        }
        // Nothing else, such as the waiting decode, may keep the view alive. It is checked before
        // the release, so the result is sure to arrive after the view has gone.
        EXPECT_TRUE(view.expired());
        held.release();
        // First the workers finish, then the event loop turns, so that a result passed back to
        // this thread is delivered while the test still runs. Without the second wait a use of the
        // dead view could go unnoticed.
        pictureWorkers().waitForDone(10000);
        QTest::qWait(50);
        if (viewer) {
            // The late picture must not alter the document that took its place.
            EXPECT_EQ(viewer->controller()->plainText(), QStringLiteral("text\n"));
        }
    }
}
