#pragma once

// The editors that insert pictures through the toolbar's Insert Image, as a table for the tests
// of pictures, and a fixture that opens one of them signed in, in a window.

#include "../../supabase_service/local_user.h"
#include "ui_test_support.h"

#include "ui/navigator.h"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

class MathInputKit;

namespace richtext {
class Controller;
}

// One editor that offers Insert Image: how to open it, and its kit.
struct PictureEditor
{
    const char *name;
    std::function<QWidget *(LocalUser &)> open;
    std::function<MathInputKit *(QWidget *)> kit;
};

void PrintTo(const PictureEditor &editor, std::ostream *os);

// Every editor that inserts pictures: the objective and essay exam question editors, both
// assignment question editors and the student's essay answer.
const std::vector<PictureEditor> &pictureEditors();

class PictureEditorTest : public testing::TestWithParam<PictureEditor>
{
protected:
    void SetUp() override;

    // Opens the editor of the row in the window and gives its kit.
    MathInputKit *openEditor();
    QString writeFile(const QString &name, const QByteArray &bytes);
    static int pictures(const richtext::Controller &controller);

    QTemporaryDir m_files;
    LocalUser m_user{QStringLiteral("user-1")};
    SnackCapture m_snacks;
    Navigator m_navigator;
};

// The name of a row, for the test's name.
inline std::string pictureEditorName(const testing::TestParamInfo<PictureEditor> &info)
{
    return info.param.name;
}
