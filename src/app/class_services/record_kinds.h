#pragma once

#include <QLatin1String>
#include <QString>

// The kinds that records carry as strings, named once. These are the stored strings: exams,
// assignments and attempts on disk and on the server hold them as they stand.

// An objective entry of an exam, assignment or practice (`Question::type`,
// `ObjAssignmentQuestion::type`).
namespace EntryType {
// A numbered, scored question.
inline constexpr QLatin1String normal("normal");
// A section heading: neither numbered nor scored, never answered.
inline constexpr QLatin1String section("section");
} // namespace EntryType

inline bool isNormalEntry(const QString &type)
{
    return type == EntryType::normal;
}

inline bool isSection(const QString &type)
{
    return type == EntryType::section;
}

// Where an exam came from (`Exam::type`).
namespace ExamOrigin {
// Made by this user on this machine.
inline constexpr QLatin1String madeByUser("madebyuser");
// Retrieved from the server with its access key and password; only such an exam is sent.
inline constexpr QLatin1String downloaded("downloaded");
} // namespace ExamOrigin

// The letter of an objective answer or answer key that names no option: "A" to "E" name one.
inline constexpr QLatin1String noAnswerLetter("F");

inline bool isNoAnswer(const QString &letter)
{
    return letter == noAnswerLetter;
}
