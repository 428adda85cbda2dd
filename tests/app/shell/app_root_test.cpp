#include "app_root.h"
#include "constants/colors.h"
#include "controls/bubble_background.h"
#include "controls/theme.h"
#include "providers/essay_exam_provider.h"
#include "supabase_auth/auth_wrapper.h"

#include "ui/navigator.h"

#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

TEST(MyApp, NavigatorDrawnOverTheBubbleBackgroundWithTheGateFirst)
{
    MyApp app;
    std::unique_ptr<BubbleBackground> root(app.rootWidget());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->count(), 7);
    EXPECT_EQ(root->content(), app.navigator());
    EXPECT_EQ(app.navigator()->depth(), 1);
    EXPECT_NE(qobject_cast<AuthWrapper *>(app.navigator()->currentWidget()), nullptr);
    EXPECT_EQ(app.navigator()->routes().names().size(), 38);

    root->resize(1000, 750);
    root->show();
    EXPECT_EQ(app.navigator()->geometry(), root->rect());
    // The pages are transparent: the background shows through away from the top bar.
    const QImage shot = root->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(150, 650)).rgb(), Colors::primary.rgb());
}

// Counts the style changes each widget is sent.
class StyleChanges final : public QObject
{
public:
    std::map<const QObject *, int> perWidget;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType()) {
            ++perWidget[watched];
        }
        return false;
    }
};

TEST(MyApp, TheGateIsBuiltWhereItIsShownSoThatItsWidgetsAreStyledOnce)
{
    applyTheme(*qApp);
    QMainWindow window;
    window.resize(1000, 750);
    window.show();
    StyleChanges changes;
    qApp->installEventFilter(&changes);
    MyApp app(nullptr, [&window](QWidget *root) { window.setCentralWidget(root); });
    qApp->removeEventFilter(&changes);

    const auto *gate = qobject_cast<AuthWrapper *>(app.navigator()->currentWidget());
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(app.rootWidget()->window(), &window);
    // Moving a styled tree into another parent styles all of it again (three or four times for
    // a page built before its place). Built in place, a widget is styled once, or twice where
    // it is given a style sheet of its own after its children exist (the scroll area).
    const QList<QWidget *> widgets = gate->findChildren<QWidget *>();
    ASSERT_GT(widgets.size(), 20);
    for (const QWidget *widget : widgets) {
        EXPECT_LE(changes.perWidget[widget], 2)
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    }
    window.takeCentralWidget();
    delete app.rootWidget();
}

TEST(EssayExamProvider, IsCreatedOnceInItsInitialState)
{
    EssayExamProvider &first = EssayExamProvider::instance();
    EXPECT_EQ(&first, &EssayExamProvider::instance());
    EXPECT_EQ(first.exitReason(), QStringLiteral("manual"));
    EXPECT_FALSE(first.started());
    EXPECT_FALSE(first.faceMonitoring());
    EXPECT_FALSE(first.blurredByLifecycle());
    EXPECT_EQ(first.blurGracePeriod(), std::chrono::seconds(7));
    EXPECT_FALSE(first.startTime().has_value());
    EXPECT_FALSE(first.hasForceSubmit());
}

TEST(Theme, PaletteAndFontFamily)
{
    const QPalette before = qApp->palette();
    const QFont beforeFont = qApp->font();
    applyTheme(*qApp);
    EXPECT_EQ(qApp->palette().color(QPalette::Window), Colors::primary);
    EXPECT_EQ(qApp->palette().color(QPalette::Highlight), Colors::secondary);
    // Buttons other than raised ones draw on the primary surface: their text stays dark.
    EXPECT_EQ(qApp->palette().color(QPalette::ButtonText), Colors::black);
    EXPECT_EQ(qApp->font().family(), QStringLiteral("custom"));
    EXPECT_FALSE(QFont::substitutes(QStringLiteral("custom")).isEmpty());
    EXPECT_TRUE(qApp->styleSheet().contains(Colors::secondary.name()));
    qApp->setStyleSheet(QString());
    qApp->setPalette(before);
    qApp->setFont(beforeFont);
}

} // namespace
