/*
 * Checks the embed records as text: writing is compared with exact JSON strings, so member order,
 * explicit nulls and number forms count, and reading is checked through the optional that
 * fromJsonText() gives back. Most checks build a record or a JSON text in place, pass it through
 * one conversion and compare the result. The failing inputs run through one table of rows, which
 * also asks for a reason in the error string. No state is shared between the tests.
 */
#include "providers/embed_data.h"

#include <gtest/gtest.h>

TEST(EmbedData, RecordsWriteTheirMembersInOrder)
{
    // The C++ literal holds a single backslash, while the raw string on the expected side holds
    // two, because JSON escapes a backslash.
    EXPECT_EQ(FractionData{QStringLiteral("\\frac{1}{2}")}.toJsonText(),
              QStringLiteral(R"({"latex":"\\frac{1}{2}"})"));
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside them would split the macro's arguments.
    EXPECT_EQ((MatrixData{2, 2, {"1", "0", "0", "1"}}.toJsonText()),
              QStringLiteral(R"({"rows":2,"cols":2,"entries":["1","0","0","1"]})"));
    // upper is left unset on purpose; it must be written as null and not dropped from the object.
    IntegrationData integral;
    integral.lower = QStringLiteral("0");
    integral.integrand = QStringLiteral("x^{2}");
    integral.dvar = QStringLiteral("x");
    EXPECT_EQ(integral.toJsonText(),
              QStringLiteral(R"({"lower":"0","upper":null,"integrand":"x^{2}","dvar":"x"})"));
    EXPECT_EQ((ImageData{QStringLiteral("data:image/png;base64,AA=="), std::nullopt}.toJsonText()),
              QStringLiteral(R"({"url":"data:image/png;base64,AA==","alt":null})"));
    // The whole size 14 must keep its ".0" in the text, and the alignment is written with its
    // "TextAlign." prefix.
    EXPECT_EQ(
        CellStyle().toJsonText(),
        QStringLiteral(
            R"({"bold":false,"italic":false,"underline":false,"fontSize":14.0,"align":"TextAlign.left"})"));
}

TEST(EmbedData, ReadingFollowsTheStoredForms)
{
    // A table without styles gets default styles and gains "styles" when written back.
    const auto table =
        TableData::fromJsonText(QStringLiteral(R"({"rows":1,"cols":2,"cells":[["a","b"]]})"));
    // ASSERT ends the test here on a failed read, so the optional is not dereferenced while empty.
    ASSERT_TRUE(table);
    // The default styles follow the table's shape: 1 row of 2 columns gives one inner list with
    // two styles.
    EXPECT_EQ(table->styles, (QList<QList<CellStyle>>{{CellStyle(), CellStyle()}}));
    EXPECT_TRUE(table->toJsonText().contains(QLatin1String("\"styles\":[[{")));

    // An integer font size reads as a real and is written as one.
    const auto style = CellStyle::fromJson(
        QJsonObject{{QStringLiteral("fontSize"), 16}, {QStringLiteral("align"), "center"}});
    ASSERT_TRUE(style);
    EXPECT_EQ(style->fontSize, 16.0);
    EXPECT_EQ(style->align, TextAlign::Left) << "a bare \"center\" reads as left";
    EXPECT_TRUE(style->toJsonText().contains(QLatin1String("\"fontSize\":16.0")));
    // The prefixed form is the one recognised as centred, unlike the bare word above.
    EXPECT_EQ(textAlignFromString(QStringLiteral("TextAlign.center")), TextAlign::Center);

    // A missing "upper" and a null one mean the same: it reads as no value and comes back as null.
    const auto integral = IntegrationData::fromJsonText(
        QStringLiteral(R"({"lower":"0","integrand":"x","dvar":"x"})"));
    ASSERT_TRUE(integral);
    EXPECT_FALSE(integral->upper.has_value());
    EXPECT_TRUE(integral->toJsonText().contains(QLatin1String("\"upper\":null")));

    const auto image =
        ImageData::fromJsonText(QStringLiteral(R"({"url":"data:image/png;base64,AA=="})"));
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->alt.has_value());

    // Fields not named in the argument keep their old values, so italic and underline stay false
    // and the alignment stays left.
    EXPECT_EQ(CellStyle().copyWith({.bold = true, .fontSize = 20.0}),
              (CellStyle{true, false, false, 20.0, TextAlign::Left}));
}

TEST(EmbedData, UnreadableDataFailsWithAReason)
{
    struct Row
    {
        const char *name;
        // Returns whether the text could be read; the second argument receives the reason when it
        // could not.
        std::function<bool(const QString &, QString *)> read;
        const char *text;
    };
    // The readers return optionals of different types, so each is wrapped to give a plain bool and
    // fit the one read member of Row.
    auto matrix = [](const QString &t, QString *e) {
        return MatrixData::fromJsonText(t, e).has_value();
    };
    auto table = [](const QString &t, QString *e) {
        return TableData::fromJsonText(t, e).has_value();
    };
    auto fraction = [](const QString &t, QString *e) {
        return FractionData::fromJsonText(t, e).has_value();
    };
    auto image = [](const QString &t, QString *e) {
        return ImageData::fromJsonText(t, e).has_value();
    };
    // Each row breaks one rule. 2.0 is refused although it equals 2, so the written form of a
    // count matters. The huge table would need 10^16 default styles, so it has to fail before they
    // are filled in.
    const Row rows[] = {
        {"fraction not json", fraction, "\\frac{1}{2}"},
        {"fraction not an object", fraction, "[1]"},
        {"fraction missing latex", fraction, "{}"},
        {"matrix rows written as a real", matrix, R"({"rows":2.0,"cols":1,"entries":["a","b"]})"},
        {"matrix rows as text", matrix, R"({"rows":"2","cols":1,"entries":["a","b"]})"},
        {"matrix entry not a text", matrix, R"({"rows":1,"cols":1,"entries":[1]})"},
        {"table cell not a text", table, R"({"rows":1,"cols":1,"cells":[[1]]})"},
        {"table style not an object", table,
         R"({"rows":1,"cols":1,"cells":[["a"]],"styles":[[1]]})"},
        {"table huge without styles", table, R"({"rows":100000000,"cols":100000000,"cells":[]})"},
        {"image url missing", image, R"({"alt":"x"})"},
        {"image alt a number", image, R"({"url":"u","alt":3})"},
    };
    for (const Row &row : rows) {
        // Declared inside the loop so that a reason left by an earlier row cannot satisfy the
        // check for this one.
        QString error;
        EXPECT_FALSE(row.read(QString::fromUtf8(row.text), &error)) << row.name;
        EXPECT_FALSE(error.isEmpty()) << row.name;
    }
    // The counterpart of the row with 2.0: the same matrix with a plain 2 reads, so the number's
    // form alone made that row fail.
    EXPECT_TRUE(
        MatrixData::fromJsonText(QStringLiteral(R"({"rows":2,"cols":1,"entries":["a","b"]})")));
}

TEST(EmbedData, TablePlainText)
{
    // Tabs part the cells and line breaks part the rows, so the break inside "d\ne" has to become
    // a space or it would look like a new row.
    TableData table{2, 2, {{"a", "b"}, {"c", "d\ne"}}, {}};
    EXPECT_EQ(table.plainText(), QStringLiteral("a\tb\nc\td e"));
}

TEST(EmbedData, EmbedsAndAttributes)
{
    const CustomBlockEmbed fraction = CustomBlockEmbed::fromData(
        kFractionEmbed, QJsonObject{{QStringLiteral("latex"), QStringLiteral("\\frac{a}{b}")}});
    EXPECT_EQ(fraction.type, QStringLiteral("fraction"));
    EXPECT_EQ(fraction.dataText(), QStringLiteral(R"({"latex":"\\frac{a}{b}"})"));
    EXPECT_EQ(TableEmbed(QStringLiteral("{}")).type, QStringLiteral("table"));
    EXPECT_EQ(CustomAttribute::superscript().jsonValue(), QJsonValue(QStringLiteral("sup")));
    // An attribute without a value gives JSON null.
    EXPECT_TRUE((CustomAttribute{QStringLiteral("comment"), std::nullopt}.jsonValue().isNull()));
}
