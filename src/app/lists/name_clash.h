#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

// What to do when a record comes back into a made store that already holds one of its name.
enum class NameClashChoice { Replace, KeepBoth, Cancel };

// Asks "Replace", "Keep both" or "Cancel" about the record named name (an exam, or else an
// assignment); a click beside the dialog or Escape is Cancel, as is a context outside any
// navigator.
QCoro::Task<NameClashChoice> askNameClash(QWidget *context, bool isExam, QString name);

// The first of "<key> (2)", "<key> (3)", ... that made (a store service) does not hold.
template<class Service> QString firstFreeName(const Service &made, const QString &key)
{
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)").arg(key).arg(n);
        if (!made.confirm(candidate)) {
            return candidate;
        }
    }
}
