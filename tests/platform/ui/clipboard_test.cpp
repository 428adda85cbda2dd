#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// What the exam pages empty: the clipboard and, where the platform has one (X11), the
// selection that the middle button pastes.
TEST(SystemClipboard, ClearEmptiesTheClipboardAndTheSelection)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("copied answer"));
    if (clipboard->supportsSelection()) {
        clipboard->setText(QStringLiteral("selected answer"), QClipboard::Selection);
    }
    SystemClipboard system;
    ASSERT_EQ(system.text(), QStringLiteral("copied answer"));
    system.clear();
    EXPECT_TRUE(clipboard->text().isEmpty());
    EXPECT_TRUE(clipboard->text(QClipboard::Selection).isEmpty());
}

} // namespace
