// A file that is no picture by its bytes, a picture cut short or damaged, and a picture too large
// to decode are refused at Insert Image, with a message naming the file (and the size of one too
// large), in every editor that inserts pictures; a real picture still goes in. A paste that the
// editor cannot take (a picture, formatted text alone) says so and changes nothing.

#include "kit_fixture.h"
#include "picture_editors.h"

#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/embed_data.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"
#include "richtext/focus_node.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>

#include <gif_lib.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

class PictureRefusal : public PictureEditorTest
{
protected:
    // Picks path with the toolbar's Insert Image, as the teacher or student does, and waits
    // until the insertion has ended (a message, or a change of the document).
    void insertThroughToolbar(MathInputKit *kit, const QString &path)
    {
        kit->setImagePicker([path]() -> QCoro::Task<std::optional<QString>> { co_return path; });
        const richtext::Delta before = kit->activeController()->document();
        QToolButton *button = kit->toolbar()->button(u"Insert Image"_s);
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(processUntil([&] {
            return !m_snacks.bars().isEmpty() || kit->activeController()->document() != before;
        }));
    }
};

TEST_P(PictureRefusal, ATextFileNamedPngIsRefusedWithItsNameAndAPictureGoesIn)
{
    MathInputKit *kit = openEditor();
    richtext::Controller *field = kit->activeController();
    ASSERT_NE(field, nullptr);
    const richtext::Delta before = field->document();

    insertThroughToolbar(kit, writeFile(u"notes.png"_s, "Remember: bring the lab coat.\n"));
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"\u201Cnotes.png\u201D is not a picture that can be shown"_s});
    EXPECT_EQ(field->document(), before) << documentJson(*field).toStdString();
    EXPECT_FALSE(isWrittenText(field->storedText())) << "nothing the question counts on";

    // A picture's header with nothing after it is no picture either.
    m_snacks.clear();
    insertThroughToolbar(kit, writeFile(u"cut.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8)));
    EXPECT_EQ(m_snacks.messages(),
              QStringList{u"\u201Ccut.png\u201D is not a picture that can be shown"_s});
    EXPECT_EQ(pictures(*field), 0);

    m_snacks.clear();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString photo = m_files.filePath(u"photo.png"_s);
    ASSERT_TRUE(picture.save(photo));
    insertThroughToolbar(kit, photo);
    EXPECT_TRUE(m_snacks.messages().isEmpty());
    EXPECT_EQ(pictures(*field), 1);
}

// A photograph-like picture (noise, which no format shrinks) in format.
QByteArray noisyPicture(const char *format, int width = 300, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = 0xff000000 | random.generate();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// giflib's writer, into bytes: Qt reads GIF but writes none.
int appendToBytes(GifFileType *file, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(file->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

// A photograph-like GIF: noise over a palette of 256 colours.
QByteArray noisyGif(int width = 300, int height = 200)
{
    QByteArray bytes;
    int error = 0;
    GifFileType *file = EGifOpen(&bytes, appendToBytes, &error);
    if (!file) {
        return {};
    }
    ColorMapObject *palette = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        palette->Colors[i] = {GifByteType(i), GifByteType(255 - i), GifByteType(i * 7)};
    }
    QRandomGenerator random(13);
    std::vector<GifPixelType> line(size_t(width), 0);
    bool written = EGifPutScreenDesc(file, width, height, 8, 0, palette) != GIF_ERROR &&
                   EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) != GIF_ERROR;
    for (int y = 0; written && y < height; ++y) {
        for (GifPixelType &pixel : line) {
            pixel = GifPixelType(random.bounded(256));
        }
        written = EGifPutLine(file, line.data(), width) != GIF_ERROR;
    }
    GifFreeMapObject(palette);
    written = EGifCloseFile(file, &error) != GIF_ERROR && written;
    return written ? bytes : QByteArray();
}

// A picture of one colour whose size alone is over the limits (small as a file).
QByteArray blankPng(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct RefusedFile
{
    QString name;
    QByteArray bytes;
    QString message;
};

TEST_P(PictureRefusal, PicturesCutShortOrTooLargeAreRefusedWithWhyAndWholeOnesGoIn)
{
    MathInputKit *kit = openEditor();
    richtext::Controller *field = kit->activeController();
    ASSERT_NE(field, nullptr);
    const QString damaged = u" is damaged or incomplete and cannot be inserted"_s;
    const QString tooLarge = u" is too large to insert (%1 x %2 pixels; at most 8192 pixels a "
                             "side and 32 megapixels in all)"_s;
    const QByteArray png = noisyPicture("PNG");
    const QByteArray jpeg = noisyPicture("JPEG");
    const QByteArray webp = noisyPicture("WEBP");
    const QByteArray bmp = noisyPicture("BMP");
    const QByteArray gif = noisyGif();
    ASSERT_FALSE(gif.isEmpty());
    const RefusedFile refused[] = {
        {u"half.png"_s, png.left(png.size() / 2), u"\u201Chalf.png\u201D"_s + damaged},
        {u"cut.png"_s, png.chopped(40), u"\u201Ccut.png\u201D"_s + damaged},
        {u"half.jpg"_s, jpeg.left(jpeg.size() / 2), u"\u201Chalf.jpg\u201D"_s + damaged},
        {u"cut.webp"_s, webp.left(webp.size() * 9 / 10), u"\u201Ccut.webp\u201D"_s + damaged},
        {u"cut.bmp"_s, bmp.left(bmp.size() * 9 / 10), u"\u201Ccut.bmp\u201D"_s + damaged},
        {u"half.gif"_s, gif.left(gif.size() / 2), u"\u201Chalf.gif\u201D"_s + damaged},
        {u"untrailed.gif"_s, gif.chopped(1), u"\u201Cuntrailed.gif\u201D"_s + damaged},
        {u"wide.png"_s, blankPng(20000, 2), u"\u201Cwide.png\u201D"_s + tooLarge.arg(20000).arg(2)},
        {u"square.png"_s, blankPng(6000, 6000),
         u"\u201Csquare.png\u201D"_s + tooLarge.arg(6000).arg(6000)},
    };
    for (const RefusedFile &file : refused) {
        SCOPED_TRACE(file.name.toStdString());
        m_snacks.clear();
        insertThroughToolbar(kit, writeFile(file.name, file.bytes));
        EXPECT_EQ(m_snacks.messages(), QStringList{file.message});
        EXPECT_EQ(pictures(*field), 0);
    }
    int inserted = 0;
    for (const auto &[name, bytes] : QList<std::pair<QString, QByteArray>>{{u"whole.png"_s, png},
                                                                           {u"whole.jpg"_s, jpeg},
                                                                           {u"whole.webp"_s, webp},
                                                                           {u"whole.bmp"_s, bmp},
                                                                           {u"whole.gif"_s, gif}}) {
        SCOPED_TRACE(name.toStdString());
        m_snacks.clear();
        insertThroughToolbar(kit, writeFile(name, bytes));
        EXPECT_TRUE(m_snacks.messages().isEmpty()) << m_snacks.lastMessage().toStdString();
        EXPECT_EQ(pictures(*field), ++inserted);
    }
}

// What the clipboard holds for a paste: a picture as a browser or an image viewer copies it,
// and a table copied from a web page as HTML alone.
QMimeData *copiedPicture()
{
    auto *data = new QMimeData;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    data->setImageData(image);
    return data;
}

QMimeData *copiedHtmlAlone()
{
    auto *data = new QMimeData;
    data->setHtml(u"<table><tr><td>1</td><td>2</td></tr></table>"_s);
    return data;
}

TEST_P(PictureRefusal, APasteTheEditorCannotTakeSaysSoAndChangesNothing)
{
    MathInputKit *kit = openEditor();
    richtext::Controller *field = kit->activeController();
    ASSERT_NE(field, nullptr);
    QWidget *editor = kit->activeFocusNode() ? kit->activeFocusNode()->widget() : nullptr;
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    ASSERT_TRUE(processUntil([editor] { return editor->hasFocus(); }));
    const richtext::Delta before = field->document();
    const QList<std::pair<QMimeData *, QString>> pastes{
        {copiedPicture(), u"A picture cannot be pasted here. Use Insert Image to add it."_s},
        {copiedHtmlAlone(), u"This cannot be pasted here: only text can be pasted."_s},
    };
    for (const auto &[data, message] : pastes) {
        SCOPED_TRACE(message.toStdString());
        m_snacks.clear();
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(processUntil([this] { return !m_snacks.bars().isEmpty(); }));
        EXPECT_EQ(m_snacks.messages(), QStringList{message});
        EXPECT_EQ(field->document(), before);
    }
    // Text still pastes, and says nothing.
    m_snacks.clear();
    QGuiApplication::clipboard()->setText(u"photosynthesis"_s);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(field->plainText().contains(u"photosynthesis"_s));
    EXPECT_TRUE(m_snacks.messages().isEmpty()) << m_snacks.lastMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryEditorThatInsertsPictures, PictureRefusal,
                         testing::ValuesIn(pictureEditors()), pictureEditorName);

} // namespace
