#pragma once

// The lines of the suspicion report dialog that the teacher opens on a submission row: the row's
// tile, as the submissions screen shows it, on navigator, and its "View Full Report".

#include "lists/student_exam_tile.h"

#include "ui/navigator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

inline QStringList reportDialogLines(Navigator &navigator, const QVariantMap &row,
                                     const QString &examName)
{
    navigator.resize(1200, 800);
    auto *tile = new StudentExamTile(row, 0, examName);
    navigator.setRoot(tile);
    navigator.show();
    QCoro::Task<> shown = tile->showSuspicionDialog();
    QWidget *dialog = nullptr;
    QElapsedTimer clock;
    clock.start();
    while (!(dialog = navigator.findChild<QWidget *>(QStringLiteral("suspicionDialog"))) &&
           clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QStringList lines;
    if (!dialog) {
        ADD_FAILURE() << "the report dialog did not open";
        return lines;
    }
    for (const QLabel *label : dialog->findChildren<QLabel *>()) {
        lines.append(label->text());
    }
    navigator.pop();
    QCoro::waitFor(std::move(shown));
    return lines;
}
