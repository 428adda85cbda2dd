#include "lists/card_parts.h"

#include "controls/app_font.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>

QLabel *plainLabel(const QString &text, int pixelSize, QFont::Weight weight, bool wrap)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setFont(appFont(pixelSize, weight));
    return label;
}

QWidget *labelValueSection(const QString &title, const QList<std::pair<QString, QString>> &rows,
                           std::optional<QColor> color)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("section"));
    auto *grid = new QGridLayout(box);
    auto *heading = plainLabel(title, 15, QFont::Bold);
    if (color) {
        box->setStyleSheet(QStringLiteral("#section { background: rgba(%1,%2,%3,20); "
                                          "border-radius: 8px; }")
                               .arg(color->red())
                               .arg(color->green())
                               .arg(color->blue()));
        heading->setStyleSheet(QStringLiteral("color: %1;").arg(color->name()));
    } else {
        grid->setContentsMargins(0, 4, 0, 4);
    }
    grid->addWidget(heading, 0, 0, 1, 2);
    int row = 1;
    for (const auto &[label, value] : rows) {
        auto *name = plainLabel(label, 13);
        name->setStyleSheet(QStringLiteral("color: grey;"));
        auto *shown = plainLabel(value, 13, QFont::DemiBold);
        shown->setObjectName(label);
        grid->addWidget(name, row, 0);
        grid->addWidget(shown, row, 1, Qt::AlignRight);
        ++row;
    }
    return box;
}
