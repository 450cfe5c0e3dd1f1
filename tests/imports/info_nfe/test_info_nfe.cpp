// The NF-e information dialog over an invoice header: what it shows on opening, the time it
// normalises when the clerk leaves the box, the checks of its confirmation with their catalogue
// texts, and what a confirmed or a cancelled dialog leaves in the invoice.

#include "imports/info_nfe/danfe_time.h"
#include "imports/info_nfe/info_nfe.h"
#include "platform/host/dbctrls/db_edits.h"
#include "tests/platform/host/screens/screen_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

using namespace nfe::data;

namespace {

// NormalizaHora returns a DanfeTime: the text to show and a problem code, or nullptr. Underscores
// and blanks that the mask leaves are read as missing digits and padded, so "9_:5_" gives "09:05".
// A missing minute becomes "00". An all-blank box gives empty text with no problem. An hour or
// minute out of range keeps the typed text with "HOR_INV", and text with no colon or with a letter
// gets "VAL_INV".
TEST(DanfeTime, NormalisesWhatTheMaskLetThrough) {
    // problem is compared with EXPECT_STREQ, so a nullptr here expects no problem at all.
    const struct {
        const char* typed;
        const char* text;
        const char* problem;
    } cases[] = {
        {"9:5", "09:05", nullptr},     {"9_:5_", "09:05", nullptr},   {"9 :5 ", "09:05", nullptr},
        {"23:59", "23:59", nullptr},   {"00:00", "00:00", nullptr},   {"12:", "12:00", nullptr},
        {"__:__", "", nullptr},        {"  :  ", "", nullptr},        {"", "", nullptr},
        {"25:00", "25:00", "HOR_INV"}, {"12:60", "12:60", "HOR_INV"}, {"1230", "1230", "VAL_INV"},
        {"1a:30", "1a:30", "VAL_INV"},
    };
    for (const auto& c : cases) {
        const info_nfe::DanfeTime t = info_nfe::NormalizaHora(QString::fromLatin1(c.typed));
        EXPECT_EQ(t.text, QString::fromLatin1(c.text)) << c.typed;
        EXPECT_STREQ(t.problem, c.problem) << c.typed;
    }
    // DanfeTimeMessage builds the catalogue text from a problem, quoting the text as typed.
    EXPECT_EQ(info_nfe::DanfeTimeMessage(info_nfe::NormalizaHora(QStringLiteral("25:00"))),
              QStringLiteral("'25:00' não é uma hora válida."));
}

// The fixture holds a one-row invoice header with the three fields the dialog reads and writes,
// plus the string the dialog hands the confirmed date and time back through.
class InfoNFE : public host::test::ScreenTest {
protected:
    // The header starts posted and filled. Tests that want empty boxes clear the fields and post
    // again before calling open().
    InfoNFE() {
        header.AddField(QStringLiteral("NRPROTOCOLONFE"), ftString, 15);
        header.AddField(QStringLiteral("DTHRPROTOCOLNFE"), ftDateTime);
        header.AddField(QStringLiteral("HORA"), ftString, 5);
        header.CreateDataSet();
        header.Append();
        header.FieldByName(QStringLiteral("NRPROTOCOLONFE"))
            .SetValue(QStringLiteral("135260000012345"));
        header.FieldByName(QStringLiteral("DTHRPROTOCOLNFE"))
            .SetValue(QDateTime(QDate(2026, 12, 10), QTime(14, 32)));
        header.FieldByName(QStringLiteral("HORA")).SetValue(QStringLiteral("14:32"));
        header.Post();
    }
    // The dialog as the closing opens it, shown and active.
    TfrmInfoNFE& open() {
        // Each open() replaces the previous dialog, so a loop can reopen it for every case.
        form = std::make_unique<TfrmInfoNFE>();
        // Prepara gets the header and kept. When kept is not empty, the time shown comes from kept
        // rather than from the header.
        form->Prepara(header, kept);
        showActive(*form);
        return *form;
    }
    // Types into a box from empty and leaves it with Tab, as the clerk does.
    static void type(QLineEdit* box, const QString& text) {
        // Selecting and deleting empties the box, and the cursor then goes to the start so a
        // masked box takes the first character at its first place. Tab fires the box's leaving
        // check, and processEvents lets any message or focus move land before the caller looks.
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        box->setCursorPosition(0);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
        QApplication::processEvents();
    }
    QString text(const char* field) const {
        return header.FieldByName(QString::fromLatin1(field)).AsString();
    }

    TClientDataSet header;
    QString kept;
    std::unique_ptr<TfrmInfoNFE> form;
};

// On opening, the boxes show the header's own protocol, date and time, and the header is left in
// edit mode.
TEST_F(InfoNFE, OpensOnTheInvoiceWithTheTimeKeptOrTheProtocolsOwn) {
    TfrmInfoNFE& f = open();
    EXPECT_EQ(f.medProtAut->text(), "135260000012345");
    EXPECT_EQ(f.depDtDanfe->text(), "10/12/2026");
    EXPECT_EQ(f.medHora->text(), "14:32");
    EXPECT_TRUE(header.Editing());
    f.reject();

    // With kept holding a date and time, a reopened dialog shows kept's time, not the protocol's
    // 14:32.
    kept = QStringLiteral("09/12/2026 08:15");
    EXPECT_EQ(open().medHora->text(), "08:15");
}

// A clerk types straight into the empty boxes the dialog opens with: what is typed starts at
// their first place.
TEST_F(InfoNFE, TypingIntoTheEmptyBoxesStartsAtTheirFirstPlace) {
    // Clearing both fields and posting makes the dialog open with its date and time boxes empty.
    header.Edit();
    header.FieldByName(QStringLiteral("DTHRPROTOCOLNFE")).Clear();
    header.FieldByName(QStringLiteral("HORA")).Clear();
    header.Post();
    TfrmInfoNFE& f = open();
    ASSERT_EQ(QApplication::focusWidget(), f.depDtDanfe);
    QApplication::processEvents();
    // Digits are typed without separators; the date box shows them with slashes.
    QTest::keyClicks(f.depDtDanfe, QStringLiteral("13122026"));
    QTest::keyClick(f.depDtDanfe, Qt::Key_Tab);
    QApplication::processEvents();
    QTest::keyClicks(f.medHora, QStringLiteral("9:5"));
    QTest::keyClick(f.medHora, Qt::Key_Tab);
    EXPECT_EQ(f.depDtDanfe->text(), "13/12/2026");
    EXPECT_EQ(f.medHora->text(), "09:05");
    // An empty log means no message of any kind was shown while typing.
    EXPECT_TRUE(dialogs.log().isEmpty()) << dialogs.log().join('\n').toStdString();
}

// A valid time is rewritten on leaving. An invalid one raises the catalogue error and keeps focus
// on the time box.
TEST_F(InfoNFE, LeavingTheTimeNormalisesItOrKeepsTheClerkOnIt) {
    TfrmInfoNFE& f = open();
    type(f.medHora, QStringLiteral("9:5"));
    EXPECT_EQ(f.medHora->text(), "09:05");
    EXPECT_TRUE(dialogs.shown(QStringLiteral("error")).isEmpty());
    type(f.medHora, QStringLiteral("25:00"));
    EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("'25:00' não é uma hora válida.")});
    EXPECT_EQ(QApplication::focusWidget(), f.medHora);
}

TEST_F(InfoNFE, ConfirmingChecksEachValueAndHandsThemToTheInvoice) {
    // Each case leaves one value missing or wrong. focus names the box the dialog must send the
    // clerk back to.
    const struct {
        const char* name;
        const char *date, *time, *protocol;
        const char* refusal;
        const char* focus;
    } cases[] = {
        {"no protocol", "11/12/2026", "10:30", "",
         "Protocolo de autorização de uso deve ser "
         "informado.",
         "medProtAut"},
        {"no date", "", "10:30", "135260000099999", "Data DANFE deve ser informada.", "depDtDanfe"},
        {"no time", "11/12/2026", "", "135260000099999", "Hora DANFE deve ser informada.",
         "medHora"},
        {"no such time", "11/12/2026", "24:10", "135260000099999", "'24:10' não é uma hora válida.",
         "medHora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmInfoNFE& f = open();
        // The log is cleared after opening, so only Confirmar's messages are compared.
        dialogs.clear();
        f.depDtDanfe->setFocus();
        f.depDtDanfe->selectAll();
        QTest::keyClick(f.depDtDanfe, Qt::Key_Delete);
        // The date is typed key by key, its slashes removed. An empty date leaves the box empty.
        QTest::keyClicks(f.depDtDanfe, QString::fromLatin1(c.date).remove(QLatin1Char('/')));
        // setText skips the leaving check, so an invalid time such as "24:10" reaches Confirmar's
        // own check.
        f.medHora->setText(QString::fromLatin1(c.time));
        f.medProtAut->setText(QString::fromLatin1(c.protocol));
        f.Confirmar();
        EXPECT_EQ(dialogs.shown(QStringLiteral("error")),
                  QStringList{QString::fromUtf8(c.refusal)});
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
        EXPECT_TRUE(f.isVisible()) << "the clerk stays on the dialog";
        // A refused confirmation hands nothing back through kept.
        EXPECT_TRUE(kept.isEmpty());
        f.reject();
        EXPECT_EQ(text("NRPROTOCOLONFE"), "135260000012345") << "cancelling leaves the invoice";
        EXPECT_FALSE(header.Editing());
    }

    // Tab turns "7:3" into "07:03". Confirmar then hands back "11/12/2026 07:03", writes the date
    // and time into DTHRPROTOCOLNFE and HORA, and posts the header.
    TfrmInfoNFE& f = open();
    dialogs.clear();
    type(f.depDtDanfe, QStringLiteral("11122026"));
    type(f.medHora, QStringLiteral("7:3"));
    f.medProtAut->setText(QStringLiteral("135260000099999"));
    f.Confirmar();
    EXPECT_TRUE(dialogs.log().isEmpty()) << dialogs.log().join('\n').toStdString();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(kept, "11/12/2026 07:03");
    EXPECT_EQ(text("NRPROTOCOLONFE"), "135260000099999");
    EXPECT_EQ(header.FieldByName(QStringLiteral("DTHRPROTOCOLNFE")).AsDateTime(),
              QDateTime(QDate(2026, 12, 11), QTime(7, 3)))
        << "the time goes into the invoice with the date";
    EXPECT_EQ(text("HORA"), "07:03");
    EXPECT_FALSE(header.Editing()) << "posted, so the closing sends it";
}

// For the documentation: the dialog as the closing of an invoice with an access key opens it.
TEST_F(InfoNFE, ScreenshotOfTheDialog) {
    // Focus sits on the time box while the screenshot is taken.
    TfrmInfoNFE& f = open();
    f.medHora->setFocus();
    saveScreenshot(f, QStringLiteral("nfe-info.png"));
}

} // namespace
