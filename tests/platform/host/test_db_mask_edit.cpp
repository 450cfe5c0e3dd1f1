// The masked edit and the multi-line editor, typed into in a real (offscreen) window.

#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/tax_ids.h"
#include "tests/platform/host/host_dataset_fixture.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace nfe::data;

// For each edit mask, the test checks its Qt input mask with the blank character and whether
// literals are saved. It also checks the text stored for a given shown text.
TEST(EditMasks, TranslateToQtAndStoreBareValues) {
    struct Case {
        const char* mask;
        const char* qtMask;
        bool saveLiterals;
        const char* shown;
        const char* stored;
    };
    // The second part of a mask, 0 or 1, decides whether literals are saved. The date mask keeps
    // its slashes, while the plate mask stores SP123 without the dash. A mask with no second part
    // drops its literals, and trailing blanks are trimmed, so AB1 with two spaces is stored as
    // AB1.
    const Case cases[] = {
        {"99.999.999/9999-99", "99.999.999/9999-99;_", false, "12.345.678/0001-95",
         "12345678000195"},
        {">aaaaa;0; ", ">nnnnn; ", false, "AB1  ", "AB1"},
        {"!99/99/9999;1;_", "99/99/9999;_", true, "31/12/2026", "31/12/2026"},
        {"LL-000;0;_", "AA-000;_", false, "SP-123", "SP123"},
        {"\\A9", "\\A9;_", false, "A5", "5"},
    };
    for (const Case& c : cases) {
        const host::EditMaskParts parts = host::parseEditMask(QString::fromUtf8(c.mask));
        EXPECT_EQ(parts.qtInputMask, QString::fromUtf8(c.qtMask)) << c.mask;
        EXPECT_EQ(parts.saveLiterals, c.saveLiterals) << c.mask;
        EXPECT_EQ(host::unmaskedText(QString::fromUtf8(c.mask), QString::fromUtf8(c.shown)),
                  QString::fromUtf8(c.stored))
            << c.mask;
    }
}

// The picture of an identifier whose kind is not known yet takes a CPF, a CNPJ or an alphanumeric
// CNPJ as typed.
TEST(EditMasks, TheOpenTaxIdPictureKeepsWhatWasTyped) {
    // The open picture becomes fourteen alphanumeric places, so digits and letters pass through as
    // typed.
    const QString picture = host::PictPess(QStringLiteral("I"));
    EXPECT_EQ(host::parseEditMask(picture).qtInputMask, QStringLiteral("nnnnnnnnnnnnnn;_"));
    for (const char* typed : {"12345678000195", "12345678909", "12ABC34501DE35"})
        EXPECT_EQ(host::unmaskedText(picture, QString::fromLatin1(typed)),
                  QString::fromLatin1(typed));
}

namespace {

class MaskedEditors : public ::testing::Test {
protected:
    // The code box gets a dash mask that drops literals, the multi-line editor is bound to the
    // name field, and the plain box only receives focus.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&form);
        code.SetDataSource(&dts);
        code.SetDataField(QStringLiteral("CDFORNECED"));
        code.SetEditMask(QStringLiteral("99-99;0;_"));
        notes.SetDataSource(&dts);
        notes.SetDataField(QStringLiteral("NMFORNECED"));
        layout->addWidget(&code);
        layout->addWidget(&notes);
        layout->addWidget(&other);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }

    std::unique_ptr<TClientDataSet> ds = host::test::suppliersDataSet();
    host::TDataSource dts{nullptr, ds.get()};
    host::test::ScriptedDialogs dlg;
    QWidget form;
    host::TDBMaskEdit code;
    host::TDBRichEdit notes;
    QLineEdit other;
};

} // namespace

TEST_F(MaskedEditors, TheMaskGuidesTypingAndTheFieldKeepsTheBareCode) {
    code.setFocus();
    EXPECT_EQ(code.text(), QStringLiteral("00-01"));
    code.selectAll();
    // The digit places refuse letters, so typing 0a4x2 leaves the digits 0, 4 and 2 in the mask.
    QTest::keyClicks(&code, QStringLiteral("0a4x2"));
    EXPECT_EQ(code.text(), QStringLiteral("04-2")) << "letters have no place in the mask";
    QTest::keyClick(&code, Qt::Key_Tab);
    // Leaving stores the bare digits without the dash.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("CDFORNECED")).AsString(), QStringLiteral("042"));
    EXPECT_TRUE(code.inputMask().isEmpty()) << "unfocused, the box shows the display text";
}

// A click anywhere in an empty masked box starts the typing at its first place, so nothing
// typed after the click is lost; a box holding a value keeps the cursor where it was put.
TEST_F(MaskedEditors, AClickIntoAnEmptyMaskedBoxStartsAtItsFirstPlace) {
    ds->Append();
    // The click lands near the right edge of an empty box on a new record, yet the cursor starts
    // at place 0.
    QTest::mouseClick(&code, Qt::LeftButton, {}, QPoint(code.width() - 4, code.height() / 2));
    ASSERT_TRUE(code.hasFocus());
    EXPECT_EQ(code.cursorPosition(), 0);
    QTest::keyClicks(&code, QStringLiteral("1234"));
    EXPECT_EQ(code.text(), QStringLiteral("12-34"));

    QTest::mouseClick(&code, Qt::LeftButton, {}, QPoint(code.width() - 4, code.height() / 2));
    // Now that the box holds a value, the same click leaves the cursor past the start.
    EXPECT_GT(code.cursorPosition(), 0);
}

TEST_F(MaskedEditors, LongTextIsWrittenOnLeavingAndATooLongOneKeepsTheUserThere) {
    notes.setFocus();
    notes.selectAll();
    QTest::keyClicks(&notes, QStringLiteral("Acos Parana"));
    // Return adds a line break, stored in the field as a newline.
    QTest::keyClick(&notes, Qt::Key_Return);
    QTest::keyClicks(&notes, QStringLiteral("Filial Curitiba"));
    other.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NMFORNECED")).AsString(),
              QStringLiteral("Acos Parana\nFilial Curitiba"));

    notes.setFocus();
    // Forty more characters make the text too long. Leaving is refused with one error naming the
    // field, and Escape brings back the last stored text.
    QTest::keyClicks(&notes, QString(40, QLatin1Char('x')));
    other.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(notes.hasFocus()) << "a refused text keeps the user on the editor";
    ASSERT_EQ(dlg.shown(QStringLiteral("error")).size(), 1);
    EXPECT_TRUE(dlg.shown(QStringLiteral("error")).first().contains(QStringLiteral("NMFORNECED")));
    QTest::keyClick(&notes, Qt::Key_Escape);
    EXPECT_EQ(notes.toPlainText(), QStringLiteral("Acos Parana\nFilial Curitiba"));
}
