/*
 * Keeps the messages of the authoring screens as inline constants, so that the source files
 * including them share one object per text.
 */
#pragma once

#include <QString>

// The texts that the authoring screens share.
namespace AuthoringTexts {

// Also the answer to a name made of spaces alone, since the check trims first.
inline const QString cantBeNull = QStringLiteral("Cant be null");
inline const QString nameTaken = QStringLiteral("This name already exists for a test");
inline const QString nameTooLong = QStringLiteral("Name is too long");
inline const QString enterNameFirst = QStringLiteral("Enter the exam name first");
// Over the page while a chosen Word document is read.
inline const QString readingDocument = QStringLiteral("Reading the document…");
// Shown for equal times too: the latest start must lie past the start.
inline const QString latestBeforeStart =
    QStringLiteral("Latest start time must be after start time");
inline const QString leaveWarning = QStringLiteral("Leaving will discard all changes.");
inline const QString pasteTitle = QStringLiteral("Paste Options");
inline const QString pasteQuestion = QStringLiteral("Are you Sure. This process is irreversible");
// Ends in a space so that the times can follow it directly.
inline const QString windowNote =
    QStringLiteral("Students will be able to start the exam any time between ");
inline const QString couldNotSave = QStringLiteral("The exam could not be saved. Try again.");

} // namespace AuthoringTexts
