// A file that is no picture by its bytes is refused at Insert Image, with a message naming it, in
// every editor that inserts pictures; a real picture still goes in.

#include "kit_fixture.h"
#include "picture_editors.h"

#include "controls/editor_toolbar.h"
#include "large_screens/creating_tests/question_completeness.h"
#include "providers/embed_data.h"
#include "providers/math_input_kit.h"
#include "richtext/controller.h"

#include <QImage>
#include <QToolButton>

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

INSTANTIATE_TEST_SUITE_P(EveryEditorThatInsertsPictures, PictureRefusal,
                         testing::ValuesIn(pictureEditors()), pictureEditorName);

} // namespace
