/*
 * Exercises the installed host context. The free functions read operator, branch and per-branch
 * processing dates from it. LoadBPL runs a registered module with parameters passed by reference,
 * and reports an unknown one. The key-press hook can count, eat or fail on keys. The fixture
 * installs the context on construction and, on destruction, removes it and clears the hook, so no
 * test leaks either into the next.
 */
#include "platform/host/context.h"
#include "tests/support/host/scripted_dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ContextTest : public ::testing::Test {
protected:
    ContextTest() {
        ctx.operador = QStringLiteral("0042");
        ctx.filiProc = QStringLiteral("0001");
        // The date set without a branch is what DataProc returns for 0001, which has no date of
        // its own; 0002 gets its own date next.
        ctx.setDataProc(QDate(2026, 12, 31));
        ctx.setDataProc(QStringLiteral("0002"), QDate(2026, 11, 30));
        host::setContext(&ctx);
    }
    // Clears both the context and the hook, since each is global and would otherwise outlive this
    // fixture's ctx.
    ~ContextTest() override {
        host::setContext(nullptr);
        host::SetMsgEventForm({});
    }
    host::HostContext ctx;
    host::test::ScriptedDialogs dlg;
};

} // namespace

TEST_F(ContextTest, TheFreeFunctionsReadTheInstalledContext) {
    EXPECT_EQ(host::Operador(), QStringLiteral("0042"));
    EXPECT_EQ(host::FiliProc(), QStringLiteral("0001"));
    EXPECT_EQ(host::DataProc(QStringLiteral("0002")), QDate(2026, 11, 30));
    EXPECT_EQ(host::DataProc(QStringLiteral("0001")), QDate(2026, 12, 31));
    host::setContext(nullptr);
    // Without a context the day is the machine's: today, whichever side of midnight it was read.
    const QDate before = QDate::currentDate();
    const QDate day = host::DataProc(QStringLiteral("0002"));
    EXPECT_TRUE(day == before || day == QDate::currentDate()) << day.toString().toStdString();
}

TEST_F(ContextTest, LoadBPLOpensTheRegisteredScreenAndHandsBackWhatItSets) {
    QVariantList seen;
    // The module receives the caller's list by reference, so setting index 3 here is what the
    // caller reads back afterwards.
    ctx.registerModule(QStringLiteral("EST10400"), [&](QVariantList& params) {
        seen = params;
        params[3] = true; // the module's cancel flag
    });
    QVariantList params{QStringLiteral("0001"), QStringLiteral("0000000123"), false, false};
    EXPECT_TRUE(host::LoadBPL(QStringLiteral("EST10400"), params));
    EXPECT_EQ(seen.value(1), QStringLiteral("0000000123"));
    EXPECT_TRUE(params[3].toBool());
    EXPECT_TRUE(dlg.log().isEmpty());
}

TEST_F(ContextTest, LoadBPLOfAnUnknownModuleSaysSoAndLetsTheCallerGoOn) {
    // An unknown module returns false and shows an error naming it; the caller is expected to
    // carry on.
    EXPECT_FALSE(host::LoadBPL(QStringLiteral("REL99999"), {QStringLiteral("M")}));
    EXPECT_EQ(dlg.shown(QStringLiteral("error")),
              QStringList{QStringLiteral("Módulo REL99999 não está disponível neste sistema.")});
}

TEST_F(ContextTest, MsgEventFormSeesKeyPressesOnceAndMayEatThem) {
    QWidget form;
    auto& edit = *new QLineEdit(&form);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    edit.setFocus();
    int seen = 0;
    bool eat = false;
    // The hook is called once per key press. F5 is ignored by the edit and travels up to the form,
    // but is still counted only once. With eat set, "A" never reaches the edit. A throwing hook
    // shows its message as an error but does not eat "B". After the hook is cleared, "C" types
    // normally, leaving "bc".
    host::SetMsgEventForm([&](QObject*, QEvent*) {
        ++seen;
        return eat;
    });
    QTest::keyClick(&edit, Qt::Key_F5); // the edit ignores it, so it travels up to the form
    EXPECT_EQ(seen, 1);
    eat = true;
    QTest::keyClick(&edit, Qt::Key_A);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(edit.text(), QString());

    host::SetMsgEventForm([](QObject*, QEvent*) -> bool { throw std::runtime_error("falhou"); });
    QTest::keyClick(&edit, Qt::Key_B);
    EXPECT_EQ(dlg.shown(QStringLiteral("error")), QStringList{QStringLiteral("falhou")});

    host::SetMsgEventForm({});
    QTest::keyClick(&edit, Qt::Key_C);
    EXPECT_EQ(edit.text(), QStringLiteral("bc"));
}
