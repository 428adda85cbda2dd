#include "providers/finish_guard.h"

#include "providers/exam_services.h"

FinishGuard::FinishGuard(QString part, QObject *parent)
    : QObject(parent)
    , m_part(std::move(part))
{}

bool FinishGuard::pass(const QString &path)
{
    if (m_passed) {
        qCInfo(lcExamPages).noquote()
            << "⚠️ Finish of the" << m_part << "part already started by" << m_passedBy
            << "- ignoring" << path;
        return false;
    }
    m_passed = true;
    m_passedBy = path;
    qCInfo(lcExamPages).noquote() << "Finishing the" << m_part << "part:" << path;
    Q_EMIT passed();
    return true;
}
