#pragma once

#include "controls/snack_bar_helper.h"

#include "richtext/controller.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

// A window of 1200 x 800 with a navigator, the snack bars it would show and a clock for their
// cooldown that only the test moves, over the set-up of Base.
template<class Base = testing::Test> class NavigatorFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        m_navigator = std::make_unique<Navigator>();
        m_navigator->resize(1200, 800);
        m_navigator->setRoot(new QWidget);
        m_navigator->show();
        SnackBarHelper::setClock([this] { return m_now; });
        SnackBarHelper::setPresenter(
            [this](QWidget *, const SnackBarRequest &request) { m_snackBars << request.message; });
    }

    void TearDown() override
    {
        SnackBarHelper::setClock({});
        SnackBarHelper::setPresenter({});
        m_navigator.reset();
        Base::TearDown();
    }

    template<typename Page> Page *push(Page *page)
    {
        m_navigator->push(page);
        settle();
        return page;
    }

    static void settle()
    {
        QTest::qWait(20);
        QCoreApplication::processEvents();
    }

    Navigator &navigator() { return *m_navigator; }
    QWidget *top() const { return m_navigator->currentWidget(); }

    std::unique_ptr<Navigator> m_navigator;
    std::chrono::milliseconds m_now{5'000'000};
    QStringList m_snackBars;
};

using ViewerFixture = NavigatorFixture<>;

// A stored document of one line.
inline QString doc(const QString &line)
{
    return QStringLiteral(R"([{"insert":"%1\n"}])").arg(line);
}

// "x2 H2O" with the first 2 marked raised and the second lowered, as the editors mark them.
inline QString markedDoc()
{
    return QStringLiteral(R"([{"insert":"x"},{"insert":"2","attributes":{"sup":"sup"}},)"
                          R"({"insert":" H"},{"insert":"2","attributes":{"sub":"sub"}},)"
                          R"({"insert":"O\n"}])");
}

// How the raised and the lowered 2 of markedDoc() are drawn in controller's view:
// AlignSuperScript and AlignSubScript when the marks show, AlignNormal when they are lost.
inline std::pair<QTextCharFormat::VerticalAlignment, QTextCharFormat::VerticalAlignment>
drawnMarks(const richtext::Controller *controller)
{
    const auto at = [controller](int position) {
        QTextCursor cursor(controller->textDocument());
        cursor.setPosition(position + 1); // the format of the character before the cursor
        return cursor.charFormat().verticalAlignment();
    };
    return {at(1), at(4)};
}

inline const std::pair<QTextCharFormat::VerticalAlignment, QTextCharFormat::VerticalAlignment>
    kMarksShown{QTextCharFormat::AlignSuperScript, QTextCharFormat::AlignSubScript};

// A PNG picture of the given size.
inline QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The plain text of a controller's document without its final line break.
#define DOC_TEXT(controller) ((controller)->plainText().chopped(1))
