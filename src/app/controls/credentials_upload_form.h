#pragma once

#include "supabase_service/operation_result.h"
#include "utils/access_credentials.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class BusyButton;
class QAbstractButton;
class QLabel;
class QLineEdit;

class DateTime;

// The line under the credentials of an item that can be retrieved until localTime:
// "Valid until: " and the time as "MMM d, y h:mm a" (Jan 5, 2026 3:07 PM).
QString validUntilNote(const DateTime &localTime);

// The body shared by the upload pages of exams, assignments and practices: the credential
// blocks "Access Key" and "Password" (each a bold label, a copy button and a read-only field
// showing the value in clear), a line in italics, and the full-width upload button; plus the
// "Copy All" button that the page puts into its top bar. The page decides the copy-all text,
// the line and when the controls are disabled; the form asks for confirmation and runs the
// upload with its flag; while the upload's body goes out, a line under the button says how much
// of it has gone (SendProgress, under the access key). Without credentials (the random source
// failed) it says so and keeps every control disabled.
class CredentialsUploadForm final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CredentialsUploadForm)

public:
    using Upload = std::function<QCoro::Task<OperationResult<>>(const AccessCredentials &)>;
    // What the teacher should know before confirming (empty: nothing).
    using Caution = std::function<QCoro::Task<QString>()>;

    CredentialsUploadForm(std::optional<AccessCredentials> credentials, QString uploadLabel,
                          QWidget *parent = nullptr);

    const std::optional<AccessCredentials> &credentials() const { return m_credentials; }

    // The top bar's "Copy All" button; the page adds it to its bar. text gives the clipboard
    // text from the credentials.
    QToolButton *copyAllButton() const { return m_copyAll; }
    void setCopyAllText(std::function<QString(const AccessCredentials &)> text);

    // A banner above the credential blocks (none: hidden).
    void setBanner(std::optional<QString> text);
    QString bannerText() const;
    void setNote(const QString &text);
    QString noteText() const;
    // A line under the note that stays: what went wrong on this computer after the item went
    // online (empty: hidden).
    void setWarning(const QString &text);
    QString warningText() const;

    // When disabled() holds, both copy buttons, "Copy All" and the upload button are disabled.
    // It is asked at every rebuild: when the page shows and when an upload starts and ends.
    // Each rebuild also runs the clock check, which may put the time-error page on top.
    void setDisabledWhen(std::function<bool()> disabled);
    bool isUploading() const { return m_uploading; }
    // An upload succeeded: the item is online under these credentials, and the upload button
    // stays disabled so that the page never publishes a second copy.
    bool isUploaded() const { return m_uploaded; }

    QAbstractButton *uploadButton() const;
    // "Sending: 3.2 of 10.1 MB" while an upload's body goes out; empty otherwise.
    QString progressText() const;
    // The copy button of the block "Access Key" or "Password".
    QToolButton *copyButton(const QString &label) const;
    QLineEdit *valueField(const QString &label) const;

    // Asks "Confirm Upload"; on Confirm turns the uploading flag on, awaits upload with the
    // credentials, turns the flag off and tells the result ("✅ " or "❌ " and its message); a
    // success's warning becomes the warning line. True when the upload succeeded and the form's
    // page is still open; a form whose page closed meanwhile shows nothing. With a caution, it is
    // awaited first (the button busy meanwhile) and what it says leads the confirmation's text.
    QCoro::Task<bool> runUpload(Upload upload, Caution caution = {});

Q_SIGNALS:
    // "Upload ..." was pressed.
    void uploadRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildBlock(const QString &label, const QString &value);
    void copy(const QString &text, const QString &label);
    void setUploading(bool uploading);
    void rebuild();

    std::optional<AccessCredentials> m_credentials;
    std::function<QString(const AccessCredentials &)> m_copyAllText;
    std::function<bool()> m_disabledWhen;
    bool m_uploading = false;
    bool m_uploaded = false;

    QToolButton *m_copyAll = nullptr;
    QLabel *m_banner = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_warning = nullptr;
    QLabel *m_progress = nullptr;
    BusyButton *m_upload = nullptr;
    QList<QToolButton *> m_copyButtons;
    QList<QLineEdit *> m_fields;
};
