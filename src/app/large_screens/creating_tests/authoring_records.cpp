/*
 * Decides whether a new exam's name can be used, and builds the records that the authoring forms
 * start from or store. The name check reads the exams of the service it is given and the store's
 * own key rule, and writes to neither. Blank and imported questions come out not complete, and an
 * option's document is brought to one stored shape as it is turned into text.
 */
#include "large_screens/creating_tests/authoring_records.h"

#include "class_services/record_kinds.h"
#include "db_services/db_services.h"
#include "large_screens/creating_tests/authoring_texts.h"
#include "local_store/store.h"

#include "richtext/controller.h"
#include "richtext/delta.h"

bool fitsStoreKey(const QString &name)
{
    // An empty answer from checkKey means that the key is accepted.
    return Store::checkKey(StoreKey(name)).isEmpty();
}

std::optional<QString> newExamNameProblem(const QString &typed, const DbExamService &exams,
                                          const QString &storedSuffix)
{
    if (typed.trimmed().isEmpty()) {
        return AuthoringTexts::cantBeNull;
    }
    // With the suffix " Essay", a typed "Biology" clashes with a stored "biology" and also with a
    // stored "BIOLOGY ESSAY".
    QStringList taken{typed};
    if (!storedSuffix.isEmpty()) {
        taken << typed + storedSuffix;
    }
    for (const auto &[key, exam] : exams.entries()) {
        for (const QString &name : taken) {
            if (exam.name.compare(name, Qt::CaseInsensitive) == 0) {
                return AuthoringTexts::nameTaken;
            }
        }
    }
    // Measured with the suffix: a name of 250 bytes fits by itself, but the six bytes of " Essay"
    // make it 256, one too many.
    if (!fitsStoreKey(typed + storedSuffix)) {
        return AuthoringTexts::nameTooLong;
    }
    return std::nullopt;
}

Question emptyItem(const QString &type)
{
    Question item;
    item.type = type;
    item.options = Options{QString(), QString(), QString(), QString(), std::nullopt};
    item.iseanoption = false;
    item.iscomplete = false;
    item.correctanswer = noAnswerLetter;
    return item;
}

QList<Question> startingItems()
{
    return {emptyItem(EntryType::section), emptyItem(EntryType::normal)};
}

EssayQuestion blankEssayQuestion()
{
    return EssayQuestion{QString(), QString(), std::nullopt, false, 0.0};
}

QList<EssayQuestion> essayQuestionsOf(const ParsedEssayResult &parsed)
{
    QList<EssayQuestion> questions;
    for (const EssayParsedItem &item : parsed.items) {
        questions.append(EssayQuestion{QString(), item.questionJson, item.image, false, 0.0});
    }
    return questions;
}

QString normalisedOption(const richtext::Delta &document)
{
    richtext::Delta normalised;
    const QList<richtext::Op> &ops = document.ops();
    int from = 0;
    if (!ops.isEmpty() && ops.first().isText()) {
        QString text = ops.first().text();
        qsizetype leading = 0;
        while (leading < text.size() &&
               (text.at(leading) == QLatin1Char('\r') || text.at(leading) == QLatin1Char('\n'))) {
            ++leading;
        }
        // Breaks before "Paris" are cut and a single one is put back, so a second pass cuts and
        // restores that same one. The first piece keeps its attributes.
        normalised.push(richtext::Op::insert(QStringLiteral("\n") + text.mid(leading),
                                             ops.first().attributes()));
        from = 1;
    } else {
        normalised.push(richtext::Op::insert(QStringLiteral("\n")));
    }
    for (int i = from; i < ops.size(); ++i) {
        normalised.push(ops.at(i));
    }
    return normalised.toJson();
}

// Normalising an unreadable option that nobody edited would replace its original text, so that
// text is handed back as it was loaded.
QString storedOptionText(const richtext::Controller &option)
{
    return option.hasUnreadableOriginal() && !option.isModifiedSinceLoad()
               ? option.storedText()
               : normalisedOption(option.document());
}
