#include "lists/name_clash.h"

#include "lists/list_dialogs.h"

QCoro::Task<NameClashChoice> askNameClash(QWidget *context, bool isExam, QString name)
{
    auto asked = askChoice(
        context,
        QStringLiteral("%1 named \"%2\" already exists")
            .arg(isExam ? QStringLiteral("An exam") : QStringLiteral("An assignment"), name),
        QStringLiteral("Replace it with this one, or keep both and bring this one back under a "
                       "new name."),
        {QStringLiteral("Replace"), QStringLiteral("Keep both"), QStringLiteral("Cancel")}, true,
        2);
    const std::optional<int> choice = co_await std::move(asked);
    if (choice == 0) {
        co_return NameClashChoice::Replace;
    }
    if (choice == 1) {
        co_return NameClashChoice::KeepBoth;
    }
    co_return NameClashChoice::Cancel;
}
