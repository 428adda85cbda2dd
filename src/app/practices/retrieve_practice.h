#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class RetrievalForm;

// "Retrieve Practice": the student types the access key and password of a published practice;
// the practice is fetched (the server compares both) and kept in the practice store under its
// server id. The page closes once the practice is stored; a failure is told and the form stays
// filled in.
class RetrievePractice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetrievePractice)

public:
    explicit RetrievePractice(QWidget *parent = nullptr);

    RetrievalForm *form() const { return m_form; }

    // The download, run by "Download Practice".
    QCoro::Task<> retrievePractice();

private:
    RetrievalForm *m_form = nullptr;
};
