#pragma once

// The records of the authoring screens: the name check of a new exam with the rule that a name
// must be a key of the made-exams store, the empty items a form starts with, and options as
// stored.

#include "class_services/exam_records.h"
#include "import/word_essay_importer.h"

#include <QList>
#include <QString>

#include <optional>

class DbExamService;
namespace richtext {
class Controller;
class Delta;
} // namespace richtext

// Whether name can be a key of the made-exams store (at most 255 bytes of UTF-8).
bool fitsStoreKey(const QString &name);

// The name check of a new exam, on the text as typed: "Cant be null" when it is blank,
// "This name already exists for a test" when a stored exam's name equals it (or it followed by
// storedSuffix, when there is one) ignoring letter case, and "Name is too long" when the name
// it is stored under (the text followed by storedSuffix) cannot be a store key.
std::optional<QString> newExamNameProblem(const QString &typed, const DbExamService &exams,
                                          const QString &storedSuffix = {});

// An item with empty texts, options A to D empty and no option E, no answer ("F"), not
// complete: type "section" or "normal".
Question emptyItem(const QString &type);
// The empty section followed by the empty question, with which a new exam starts.
QList<Question> startingItems();
// An essay question with no text, no picture, no marks, not complete.
EssayQuestion blankEssayQuestion();
// The questions of a parsed Word document as essay questions (text and picture, no marks).
QList<EssayQuestion> essayQuestionsOf(const ParsedEssayResult &parsed);

// An option's document as stored: it begins with exactly one line break (leading carriage
// returns and line feeds of its first text are dropped; an embed or nothing first gets one in
// front). Normalising twice gives the same text.
QString normalisedOption(const richtext::Delta &document);
// What an option field stores: its normalised document, or the text it was loaded from when
// that could not be read and the field has not been edited since.
QString storedOptionText(const richtext::Controller &option);
