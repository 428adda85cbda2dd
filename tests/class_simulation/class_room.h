#pragma once

#include "fault_proxy.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <libpq-fe.h>

class HttpBackendClient;
class LocalStore;

// A class taking one exam at once over a bad network: a teacher (in this process) who uploads
// the exam and later reads and exports the submissions, and one process per student
// (class_student) that reaches the local server through a fault-injecting proxy. Every step
// returns the problems it found, each naming the student and, where the network was involved,
// what the proxy did to that student's connections.
struct ClassSettings
{
    int students = 40;
    quint64 seed = 20261215;
    double faultShare = 0.3;
    // The students' time limit of every request; zero: the application's own limits.
    std::chrono::milliseconds timeLimit{3000};
    // From the upload to the exam's start: the time the class has to retrieve it.
    std::chrono::seconds retrievalWindow{15};
    QUrl backendUrl;
    QString anonKey;
    QString pgConninfo;
    QString studentProgram;
    QString workDir;
    // Keep the bytes of the requests of every submission at the time-up (for the floors).
    bool recordInserts = false;
};

class ClassDatabase
{
public:
    explicit ClassDatabase(const QString &conninfo);
    ~ClassDatabase();
    ClassDatabase(const ClassDatabase &) = delete;
    ClassDatabase &operator=(const ClassDatabase &) = delete;

    bool connected() const;
    // The rows of a statement (texts; null gives an empty text); the error goes to error.
    QList<QStringList> rows(const QString &sql, const QStringList &params = {},
                            QString *error = nullptr);
    QString scalar(const QString &sql, const QStringList &params = {}, QString *error = nullptr);

private:
    PGconn *m_conn = nullptr;
};

class ClassRoom
{
public:
    struct Student
    {
        int index = 0;
        QString tag; // "s07"
        QString email;
        QString userId;
        QString studentId;
        QString name;
        QString dir;
        QString logPath;
        QStringList letters; // the seeded answers
        QStringList essays;
        qint64 keyScore = 0;
        std::unique_ptr<QProcess> process;
        QByteArray output;
        QList<QJsonObject> answers;
        QJsonObject lastReport;
    };

    explicit ClassRoom(ClassSettings settings);
    ~ClassRoom();
    ClassRoom(const ClassRoom &) = delete;
    ClassRoom &operator=(const ClassRoom &) = delete;

    // Accounts (straight in the database), the teacher's upload of the exam, the proxy and one
    // process per student.
    QStringList setUp();
    // Every student signs in, retrieves the exam before it starts, and starts it once it has.
    QStringList retrieveAndStart();
    // Every answer saved as it is given; the objective part hands over to the essay part.
    QStringList answer();
    // The time is up for everyone in the same second: every attempt is sent at once.
    QStringList timeUp();
    // The network heals.
    void heal();
    // Rounds of "Retry All" until every pending store is empty, at most maxRounds.
    QStringList retryPending(int maxRounds, int *rounds);
    // The teacher loads the submissions page and exports the results to .xlsx and PDF.
    QStringList teacherExports();
    // What must hold at the end: one submission per student holding exactly the stored answers,
    // scored by the key; the taken records carry the server's score; nothing pending.
    QStringList finalChecks();
    // Every kind of fault happened at least once.
    QStringList everyFaultSeen() const;
    // The processes end (each must end by itself, without a crash).
    QStringList quit();

    FaultProxy &proxy() { return *m_proxy; }
    const std::vector<std::unique_ptr<Student>> &students() const { return m_students; }
    QString examId() const { return m_examId; }

    // Figures of the last run.
    qint64 timeUpToAllOnServerMs = 0;
    QList<qint64> submissionMs; // each student's send at the time-up, that succeeded
    // For each student: when the time-up reached its process, after the room gave it, and the
    // CPU time the process spent on it until its send was answered.
    QList<qint64> timeUpReachedMs;
    QList<double> timeUpCpuMs;
    qint64 drainMs = 0;
    int failedAtTimeUp = 0;             // sends at the time-up that did not go through
    QStringList failedAtTimeUpMessages; // for each of them, the student and what it was told
    // What the network did until it healed.
    int exchangesBeforeHealing = 0;
    int faultedBeforeHealing = 0;

    // Floors of the time-up, each after the class's rows are removed, every student at once;
    // the milliseconds until every answer came, or nothing (with the problem) when it could not
    // be measured.
    // The same inserts, with the same bytes, sent straight to the server.
    std::optional<qint64> replayInsertsStraight(QStringList *problems);
    // The same requests of each submission (the duplicate check, the existence check and the
    // insert, with the same bytes), one after another on one kept connection per student:
    // through the proxy (which faults nothing any more), or straight to the server.
    std::optional<qint64> replaySubmissions(bool throughProxy, QStringList *problems);
    // The same requests of each submission sent again by each student's own process, on one
    // connection through the proxy, every student at once, nothing else done: from the command
    // to every row on the server, as the time-up is measured.
    std::optional<qint64> replayFromStudents(QStringList *problems);
    // Requests at the time-up beyond those three (none expected), "s07: GET /rest/v1/..." each.
    QStringList otherRequestsAtTimeUp() const;

private:
    qsizetype classSize() const { return qsizetype(m_students.size()); }
    QList<QJsonObject> sendAll(const QJsonObject &command, std::chrono::milliseconds limit,
                               QStringList *problems);
    // Gives each student its own command (all of one name) and waits for every answer.
    QList<QJsonObject> sendEach(const std::function<QJsonObject(qsizetype student)> &commandOf,
                                std::chrono::milliseconds limit, QStringList *problems);
    // The milliseconds from clock's start until every student's row is on the server (0 if not
    // all got there), waiting for each student's answer after the one counted in before.
    qint64 untilAllOnServer(const QElapsedTimer &clock, const QList<qsizetype> &before);
    // The three requests of each student's send at the time-up, in the class's order.
    std::optional<QList<QList<QByteArray>>> submissionChains(QStringList *problems) const;
    bool removeSubmissions(QStringList *problems);
    // The status lines that answer a submission's three requests.
    inline static const QList<QByteArray> submissionStatuses = {"HTTP/1.1 200", "HTTP/1.1 200",
                                                                "HTTP/1.1 201"};
    QList<QJsonObject> reportAll(QStringList *problems);
    QString networkOf(const Student &student) const;
    QString logTail(const Student &student) const;
    QString tagOf(const QByteArray &request) const;
    QList<QStringList> serverRows(QStringList *problems);
    // Sends each chain's requests one after another on a connection of its own to port, every
    // chain at once; each answer must begin with its chain's expected status line.
    std::optional<qint64> replayChains(const QList<QList<QByteArray>> &chains, quint16 port,
                                       const QList<QByteArray> &expected, QStringList *problems);

    ClassSettings m_settings;
    ClassDatabase m_db;
    std::vector<std::unique_ptr<Student>> m_students;
    QHash<QString, QString> m_tagByUser;  // user id -> tag
    QHash<QString, QString> m_tagByEmail; // e-mail -> tag
    std::unique_ptr<FaultProxy> m_proxy;
    std::unique_ptr<LocalStore> m_teacherStore;
    std::unique_ptr<HttpBackendClient> m_teacherClient;
    QString m_teacherId;
    QString m_teacherEmail;
    QString m_examId;
    QString m_accessKey;
    QString m_accessPassword;
    QDateTime m_serverStart;
    QDateTime m_localStart;
    mutable QMutex m_insertsMutex;
    bool m_timeUpRunning = false; // under m_insertsMutex
    QList<QByteArray> m_inserts;
    // Each student's requests of its send at the time-up, in the order they reached the proxy.
    QHash<QString, QList<QByteArray>> m_timeUpRequests;
};
