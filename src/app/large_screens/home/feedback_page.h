#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <optional>

class BackendClient;
class BackendError;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

// What the user is told when sending feedback failed, by the kind of error.
QString feedbackErrorText(const BackendError &error);

// The page where a signed-in user sends a complaint, a billing problem or general feedback:
// one row in the backend table "feedback" per Send, nothing kept on this computer. A Send
// carries an identity of its own (the row's write_id), kept while the text and the type stay
// as they were sent: a send again of the same feedback after a lost answer, by the page or by
// the user, is known by the server as that Send and reported as sent.
class FeedbackPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FeedbackPage)

public:
    static constexpr std::chrono::milliseconds defaultSendTimeout{16'000};

    // "Complaints", "Billing Problems", "General Feedback", in the order shown.
    static const QStringList &feedbackTypes();

    // Sends through the application's backend client.
    explicit FeedbackPage(QWidget *parent = nullptr);
    // client: where the row goes (not owned; the application's client when null).
    FeedbackPage(BackendClient *client, std::chrono::milliseconds sendTimeout,
                 QWidget *parent = nullptr);
    ~FeedbackPage() override;

    std::optional<QString> subject() const { return m_subject; }
    bool isSending() const { return m_sending; }
    QString feedbackText() const;
    // The error shown under the text field (empty when none).
    QString fieldError() const;

    // The parts of the form, for keyboard and mouse tests.
    QAbstractButton *typeButton(const QString &type) const;
    QPlainTextEdit *feedbackField() const { return m_field; }
    QPushButton *sendButton() const { return m_send; }

private:
    void chooseType(int index);
    void onSendClicked();
    QCoro::Task<> sendFeedback();
    void setSending(bool sending);
    void clearForm();
    bool validateField();

    QPointer<BackendClient> m_client;
    std::chrono::milliseconds m_sendTimeout;
    std::optional<QString> m_subject;
    bool m_sending = false;
    // The identity of the feedback as it stands; drawn at a Send, dropped when it changes.
    QString m_writeId;

    QButtonGroup *m_types = nullptr;
    QPlainTextEdit *m_field = nullptr;
    QLabel *m_fieldError = nullptr;
    QPushButton *m_send = nullptr;
    QVariantAnimation *m_spinner = nullptr;
};
