/*
 * Tests the Brazilian formatting in FormatFloat and FormatDateTime, and how TField converts
 * between typed values, edit text and display text. Number formats use a dot for thousands and a
 * comma for decimals. Sections split by semicolons give the positive, negative and zero layouts.
 * The field tests declare fields with AddField, then call CreateDataSet and Append so that the
 * fields accept writes.
 */
#include "dataset_fixture.h"
#include "platform/data/data_error.h"
#include "platform/data/display_format.h"

#include <gtest/gtest.h>

using namespace nfe::data;
using namespace nfe::data::test;

namespace {

TEST(DisplayFormat, NumbersTheBrazilianWay) {
    // -0.001 rounds to zero at two decimals and is shown without a minus sign. An empty format
    // shows the plain value with a comma.
    const std::vector<std::tuple<QString, double, QString>> cases = {
        {"#,##0.00", 1234.56, "1.234,56"},
        {"#,##0.00", -1234567.891, "-1.234.567,89"},
        {"#,##0.00", 0.0, "0,00"},
        {"#,##0.00", -0.001, "0,00"},
        {"###0.00", 1234.5, "1234,50"},
        {"#####0.000", 0.5, "0,500"},
        {"#,##0.000", 12345.6789, "12.345,679"},
        {"#,##0.00 %", 12.5, "12,50 %"},
        {"###0.00%", 7, "7,00%"},
        {"0.##", 2.5, "2,5"},
        {"#,##0.00;(#,##0.00)", -5, "(5,00)"},
        {"#,##0.00;-#,##0.00;'zero'", 0, "zero"},
        {"", 1234.5, "1234,5"},
    };
    for (const auto& [format, value, text] : cases)
        EXPECT_EQ(FormatFloat(format, value), text) << format.toStdString();
}

TEST(DisplayFormat, DatesAndTimes) {
    const QDateTime dt(QDate(2026, 12, 31), QTime(9, 5, 3));
    // ddd gives the short weekday, ddddd the short date and nn the minutes.
    EXPECT_EQ(FormatDateTime("ddd ddddd hh:nn:ss", dt), "qui 31/12/2026 09:05:03");
    // mm right after hh means minutes, not month, which gives 09:05.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:mm", dt), "31/12/2026 09:05");
    EXPECT_EQ(FormatDateTime("d/m/yy 'às' h:nn", dt), "31/12/26 às 9:05");
    // c drops the time when it is midnight.
    EXPECT_EQ(FormatDateTime("c", QDateTime(QDate(2026, 1, 2), QTime(0, 0))), "02/01/2026");
    // An invalid QDateTime formats as empty text.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", QDateTime()), "");
}

TEST(DataSetFields, ConvertAndShowValues) {
    TClientDataSet ds("cdsNotaFiscal");
    TField& value = ds.AddField("VRNOTAFISC", ftFloat);
    TField& date = ds.AddField("DTENTRSAID", ftDateTime);
    TField& count = ds.AddField("QTITENS", ftInteger);
    TField& flag = ds.AddField("IDCHECK", ftBoolean);
    TField& text = ds.AddField("DSOBS", ftString, 10);
    value.SetDisplayFormat("#,##0.00");
    flag.SetDisplayValues("Sim;Não");
    ds.CreateDataSet();
    ds.Append();

    // SetAsString reads the Brazilian form, so 1.234,5 becomes 1234.5.
    value.SetAsString("1.234,5");
    EXPECT_DOUBLE_EQ(value.AsFloat(), 1234.5);
    EXPECT_EQ(value.DisplayText(), "1.234,50");
    // Text is the edit form, without thousands separators. DisplayText applies the display format.
    EXPECT_EQ(value.Text(), "1234,5");
    // AsInteger rounds 1234.5 up to 1235.
    EXPECT_EQ(value.AsInteger(), 1235);
    value.SetText("");
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(value.DisplayText(), "");

    date.SetText("31/12/2026");
    EXPECT_EQ(date.AsDateTime(), QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    EXPECT_EQ(date.AsString(), "31/12/2026");
    EXPECT_THROW(date.SetText("31/02/2026"), EDatabaseError);

    // An integer field rounds 7.6 to 8 and stores it as a 64-bit integer.
    count.SetValue(7.6);
    EXPECT_EQ(count.AsInteger(), 8);
    EXPECT_EQ(count.Value().typeId(), QMetaType::LongLong);

    // The display values map Sim to true and Não to false, and Não is stored as a value, not as
    // null.
    flag.SetText("Não");
    EXPECT_FALSE(flag.AsBoolean());
    EXPECT_FALSE(flag.IsNull());
    EXPECT_EQ(flag.DisplayText(), "Não");

    text.SetAsString("");
    EXPECT_TRUE(text.IsNull()) << "an empty text is stored as null so both tests agree";
    // A number written into a text field is stored as its text.
    text.SetValue(12);
    EXPECT_EQ(text.AsString(), "12");
    try {
        value.SetAsString("abc");
        FAIL();
    } catch (const EDatabaseError& e) {
        // Conversion errors name the field that refused the value.
        EXPECT_TRUE(e.Message().contains("VRNOTAFISC")) << e.Message().toStdString();
    }
}

TEST(DataSetFields, TextHandlersTranslateCodes) {
    // The freight payer is stored as a code and shown and typed as a name.
    TClientDataSet ds("cdsNotaFiscal");
    TField& payer = ds.AddField("IDPGTOFRETE", ftString, 1);
    const QStringList names{"Emitente", "Destinatário", "Terceiros", "Sem Frete"};
    const QStringList codes{"0", "1", "2", "9"};
    // An unknown code gives index -1, and QStringList::value then returns an empty string.
    payer.OnGetText = [&](TField& f, QString& text, bool) {
        text = names.value(codes.indexOf(f.AsString()));
    };
    // An empty text clears the field. Any other name is mapped back to its code.
    payer.OnSetText = [&](TField& f, const QString& text) {
        text.isEmpty() ? f.Clear() : f.SetAsString(codes.value(names.indexOf(text)));
    };
    ds.CreateDataSet();
    ds.Append();
    payer.SetText("Sem Frete");
    EXPECT_EQ(payer.AsString(), "9");
    EXPECT_EQ(payer.DisplayText(), "Sem Frete");
    payer.SetAsString("7");
    // Code 7 has no name, so it displays as empty.
    EXPECT_EQ(payer.DisplayText(), "");
    ds.Post();
    // DisplayTextAt on a posted row still goes through OnGetText.
    EXPECT_EQ(ds.DisplayTextAt(1, payer), "");
}

} // namespace
