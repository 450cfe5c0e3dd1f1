/*
 * Tests the host's small helpers: decimal rounding, reading typed dates into values or fields, and
 * product-code pictures split into levels. It also covers bar-code lookup through the context,
 * bar-code image drawing and enabling a container's children. Tests that need settings install a
 * HostContext with setContext and remove it with setContext(nullptr) at the end, so later tests do
 * not see it.
 */
#include "platform/host/barcode.h"
#include "platform/host/context.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/pictures.h"
#include "platform/host/widget_utils.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QGroupBox>
#include <QLineEdit>
#include <ZXing/ReadBarcode.h>
#include <cmath>
#include <gtest/gtest.h>

using namespace host;
using nfe::data::TField;

TEST(RoundDec, RoundsHalvesAwayFromZeroOnTheDecimalValue) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // Halves go away from zero on the value as written in decimal. So 2.675 gives 2.68 even though
    // its double lies just below 2.675, and a negative count of decimals rounds to tens, 155
    // giving 160.
    const Case cases[] = {
        {2.675, 2, 2.68},         {-2.675, 2, -2.68},
        {1.005, 2, 1.01},         {1.115, 2, 1.12},
        {0.125, 2, 0.13},         {2.665, 2, 2.67},
        {1.004999, 2, 1.0},       {0.5, 0, 1.0},
        {-0.5, 0, -1.0},          {1.1 + 2.2, 2, 3.3},
        {1234.5678, 3, 1234.568}, {0.0049, 2, 0.0},
        {0.005, 2, 0.01},         {12.5, 0, 13.0},
        {1e-9, 2, 0.0},           {987654.325, 2, 987654.33},
        {1.23456, 6, 1.23456},    {155.0, -1, 160.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundDec(c.value, c.decimals), c.expected)
            << c.value << " to " << c.decimals;
    // NaN comes back as NaN.
    EXPECT_TRUE(std::isnan(RoundDec(NAN, 2)));
}

TEST(Dates, DateSetTextReadsTypedDatesAndRefusesTheRest) {
    test::ScriptedDialogs dlg;
    EXPECT_EQ(DateSetText(QStringLiteral("31/12/2026")).toDate(), QDate(2026, 12, 31));
    EXPECT_EQ(DateSetText(QStringLiteral("1/2/2026")).toDate(), QDate(2026, 2, 1));
    // A two-digit year is placed in one of two centuries depending on its value, as the 26 and 99
    // cases show.
    EXPECT_EQ(DateSetText(QStringLiteral("05/03/26")).toDate(), QDate(2026, 3, 5));
    EXPECT_EQ(DateSetText(QStringLiteral("05/03/99")).toDate(), QDate(1999, 3, 5));
    // An empty mask or empty text gives a null value, not an error.
    EXPECT_TRUE(DateSetText(QStringLiteral("  /  /    ")).isNull());
    EXPECT_TRUE(DateSetText(QString()).isNull());
    // Impossible or incomplete dates show an error and throw EAbort.
    EXPECT_THROW(DateSetText(QStringLiteral("31/02/2026")), EAbort);
    EXPECT_THROW(DateSetText(QStringLiteral("12/2026")), EAbort);
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              (QStringList{QStringLiteral("'31/02/2026' não é uma data válida."),
                           QStringLiteral("'12/2026' não é uma data válida.")}));
    EXPECT_EQ(PriDiaMes(QDate(2026, 2, 28)), QDate(2026, 2, 1));
    // A field's OnSetText hands the typed text over as the payables' due date does.
    auto ds = host::test::suppliersDataSet();
    TField& due = ds->FieldByName(QStringLiteral("DTCADASTRO"));
    // The field overload writes the parsed date into the field, and the empty mask text sets the
    // field to null.
    due.OnSetText = [](TField& f, const QString& text) { DateSetText(f, text); };
    ds->Edit();
    due.SetText(QStringLiteral("28/02/2026"));
    EXPECT_EQ(due.AsDateTime(), QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
    due.SetText(QStringLiteral("__/__/____"));
    EXPECT_TRUE(due.IsNull());
    EXPECT_EQ(MaxNumber({3.5, -1.0, 7.25}), 7.25);
}

TEST(Pictures, ProductCodesFillLevelsOfTheTree) {
    // The picture has four levels of 2, 2, 3 and 4 digits.
    const TDBPicture pict(QStringLiteral("99.99.999.9999"));
    EXPECT_EQ(pict.GetTtNiveis(), 4);
    struct Case {
        QString code;
        int level;
        QString shown;
    };
    // A code is formatted only when its digits fill whole levels; nine digits end inside the
    // fourth level and are left as typed, though Nivel still counts three levels.
    const Case cases[] = {
        {"", 0, ""},
        {"0", 0, "0"},
        {"01", 1, "01"},
        {"0102", 2, "01.02"},
        {"01.02.003", 3, "01.02.003"},
        {"01020030004", 4, "01.02.003.0004"},
        {"010200300", 3, "010200300"}, // a level and a half: left as typed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pict.Nivel(c.code), c.level) << c.code.toStdString();
        EXPECT_EQ(pict.Formata(c.code), c.shown) << c.code.toStdString();
    }
    HostContext ctx;
    // The product picture is read from the context's pictures map, and an unknown name gives an
    // empty picture.
    ctx.pictures.insert(kPictProduto, QStringLiteral("9.99"));
    setContext(&ctx);
    EXPECT_EQ(DBPictObj(kPictProduto).GetTtNiveis(), 2);
    EXPECT_EQ(DBPict(QStringLiteral("CLIENTE")), QString());
    setContext(nullptr);
}

TEST(BarCodes, CodigoBarraTurnsTheReadCodeIntoTheProductCode) {
    test::ScriptedDialogs dlg;
    HostContext ctx;
    // The lookup knows exactly one bar code and maps every other one to an empty code.
    ctx.barCodeLookup = [](const QString& ean) {
        return ean == QLatin1String("7891234567895") ? QStringLiteral("01.02.003.0004") : QString();
    };
    setContext(&ctx);
    // Three reads are queued: the known code, a cancelled read and an unknown code.
    dlg.answerBarCode(QStringLiteral("7891234567895"))
        .answerBarCode(QString())
        .answerBarCode(QStringLiteral("0000000000000"));
    EXPECT_EQ(CodigoBarra(), QStringLiteral("01.02.003.0004"));
    EXPECT_EQ(CodigoBarra(), QString()); // cancelled: nothing, quietly
    // An unknown code shows an error and throws EAbort.
    EXPECT_THROW(CodigoBarra(), EAbort);
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Código de barras 0000000000000 não cadastrado.")});

    auto ds = host::test::suppliersDataSet(); // any text field takes the code
    ds->Edit();
    dlg.answerBarCode(QStringLiteral("7891234567895")).answerBarCode(QString());
    // The field overload writes the product code and returns true; a cancelled read returns false
    // and leaves the field as it was.
    EXPECT_TRUE(CodigoBarra(ds->FieldByName(QStringLiteral("NMFORNECED"))));
    EXPECT_FALSE(CodigoBarra(ds->FieldByName(QStringLiteral("NMFORNECED"))));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NMFORNECED")).AsString(),
              QStringLiteral("01.02.003.0004"));
    setContext(nullptr);
}

TEST(BarCodes, LabelImagesReadBackAsTheirText) {
    const QString text = QStringLiteral("00010000000123000100007");
    const QImage image = BarCodeImage(text, QSize(400, 80));
    ASSERT_FALSE(image.isNull());
    // The view reads the pixels as one byte of luminance each, with the image's own row stride.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, int(image.bytesPerLine()));
    const auto read =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Code128));
    EXPECT_EQ(QString::fromStdString(read.text()), text);
    // Text with accented letters gives a null image.
    EXPECT_TRUE(BarCodeImage(QStringLiteral("ação"), QSize(100, 40)).isNull());
}

TEST(Widgets, SetChildEnabledLeavesTheContainerAlone) {
    QGroupBox box;
    auto* a = new QLineEdit(&box);
    auto* b = new QLineEdit(&box);
    // Only the children change; the box itself stays enabled.
    SetChildEnabled(&box, false);
    EXPECT_TRUE(box.isEnabled());
    EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    SetChildEnabled(&box, true);
    EXPECT_TRUE(a->isEnabled() && b->isEnabled());
}
