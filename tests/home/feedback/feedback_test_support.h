#pragma once

#include "large_screens/home/feedback_page.h"

#include "controls/snack_bar_helper.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

// Records the snack bars that pages ask for, with a clock that moves on with every bar so
// that the same message twice in a row is never held back by the cooldown.
class SnackBarRecorder
{
public:
    struct Bar
    {
        QWidget *context;
        QString message;
        QColor background;
    };

    SnackBarRecorder()
    {
        SnackBarHelper::setClock([this] { return m_now += std::chrono::minutes(1); });
        SnackBarHelper::setPresenter([this](QWidget *context, const SnackBarRequest &request) {
            m_bars.push_back({context, request.message, request.background});
        });
    }
    ~SnackBarRecorder()
    {
        SnackBarHelper::setClock({});
        SnackBarHelper::setPresenter({});
    }
    SnackBarRecorder(const SnackBarRecorder &) = delete;
    SnackBarRecorder &operator=(const SnackBarRecorder &) = delete;

    const std::vector<Bar> &bars() const { return m_bars; }
    QStringList messages() const
    {
        QStringList out;
        for (const Bar &bar : m_bars) {
            out << bar.message;
        }
        return out;
    }
    void clear() { m_bars.clear(); }

private:
    std::chrono::milliseconds m_now{0};
    std::vector<Bar> m_bars;
};

// The form filled as a user would: the type clicked, the text typed.
inline void fillFeedback(FeedbackPage &page, const QString &type, const QString &text)
{
    if (!type.isEmpty()) {
        QAbstractButton *radio = page.typeButton(type);
        ASSERT_NE(radio, nullptr) << type.toStdString();
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
    }
    page.feedbackField()->setFocus();
    QTest::keyClicks(page.feedbackField(), text);
}

inline void pressSend(FeedbackPage &page)
{
    QTest::mouseClick(page.sendButton(), Qt::LeftButton);
}
