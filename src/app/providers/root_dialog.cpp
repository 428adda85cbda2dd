#include "providers/root_dialog.h"

#include "providers/embed_data.h"
#include "providers/latex_conversion.h"
#include "richtext/controller.h"

#include <QVBoxLayout>

QString rootRawShorthand(const QString &degree, const QString &radicand)
{
    const QString g = degree.trimmed();
    QString r = radicand.trimmed();
    if (r.isEmpty()) {
        r = QStringLiteral("1");
    }
    const QString converted = convertToLatex(r);
    if (g.isEmpty()) {
        return QStringLiteral("sqrt") + converted;
    }
    return convertToLatex(g) + QStringLiteral("sqrt") + converted;
}

void insertRootEmbed(richtext::Controller &target, const QString &raw)
{
    const int base = target.selection().base;
    RootData data;
    data.raw = raw;
    target.replaceText(base, 0, CustomBlockEmbed(kRootEmbed, data.toJsonText()),
                       richtext::Selection::collapsed(base + 1));
}

RootDialog::RootDialog(QWidget *parent)
    : EquationDialog(QStringLiteral("Insert Root"), parent)
{
    setObjectName(QStringLiteral("RootDialog"));
    setMinimumHeight(440);
    QVBoxLayout *fields = addSymbolGridBeside(5);
    m_degree = addLabelledField(fields, QStringLiteral("degree"),
                                QStringLiteral("Degree (blank = \u221A)"));
    m_radicand = addLabelledField(fields, QStringLiteral("radicand"), QStringLiteral("Radicand"));
    fields->addStretch(1);
    m_radicand->setEnterKeyType(Qt::EnterKeyDone);

    connect(m_degree, &QLineEdit::returnPressed, m_radicand,
            [this] { m_radicand->setFocus(Qt::TabFocusReason); });
    connect(m_radicand, &QLineEdit::returnPressed, this, &RootDialog::insert);

    setInitialFocus(m_degree);
}

RootDialog::~RootDialog() = default;

void RootDialog::reset()
{
    m_degree->clear();
    m_radicand->clear();
    m_degree->setFocus(Qt::OtherFocusReason);
}

std::optional<richtext::Embed> RootDialog::embedToInsert() const
{
    RootData data;
    data.raw = rootRawShorthand(m_degree->text(), m_radicand->text());
    return CustomBlockEmbed(kRootEmbed, data.toJsonText());
}
