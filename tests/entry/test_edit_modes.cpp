// The entry screen's modes against a real server: which commands each state of a list row
// allows, what a new invoice starts with, when a change is refused, what cancel drops, what an
// invoice bound to its NF-e file leaves open, and the server's one-editor-per-invoice lock.

#include "package/module_vars.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/rpc/net_connection.h"
#include "tests/entry/screen_fixture.h"
#include "tests/support/server/nf_calls.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QToolButton>

using namespace Cli_dfe99000;
using nfe::data::dsBrowse;
using nfe::data::dsEdit;
using nfe::data::dsInsert;
using nfe::data::TClientDataSet;
using nfe::rpc::Value;

namespace {

// The error the screen shows when the server's lock on an invoice belongs to another session. The
// lock test compares the dialog log with it.
const QString kLocked =
    QStringLiteral("Operação bloqueada. Lançamento em alteração por outro usuário.");

class EditModes : public entry::test::EntryScreenTest {
protected:
    // A connection of this test's own to a module of the fixture's server.
    std::unique_ptr<host::TNetConnection> connect(const QString& module,
                                                  nfe::rpc::ClientSession* session = nullptr) {
        // Each call makes a fresh connection to the given module of the fixture's server. Host and
        // port are set in OnBeforeConnect, so the port is read when the connection opens. Passing
        // a session runs the calls under that login, as the lock test does for a second user.
        auto net = std::make_unique<host::TNetConnection>(QStringLiteral("netTeste"));
        net->ServerName = module;
        net->OnBeforeConnect = [](host::TNetConnection& c) {
            c.Host = QStringLiteral("127.0.0.1");
            c.Port = server().port();
        };
        if (session)
            net->setSession(session);
        return net;
    }

    // The branch's list, parameters and invoice number `row` of the list on screen, loaded as the
    // screen's loaders do, in browse mode.
    TfrmLancNFEntrada& screenOn(int row) {
        // boAlteraNF is held false while the packets are loaded and set true only after the header
        // and its children are in place, the same way store() guards its writes.
        TfrmLancNFEntrada& s = makeScreen();
        auto& r = s.Records();
        boAlteraNF = false;
        auto fiscal = connect(QStringLiteral("Dfe00000.rdmDocFiscEntrada"));
        TLancNFEntradaRecords::LoadServerPacket(
            r.cdsParamDFE, fiscal->AppServer("GetParamDFE", {QStringLiteral("0001")}).toPacket());

        auto net = connect(QStringLiteral("Dfe99000.rdmNFComplemento"));
        QString branch = QStringLiteral("0001"), series = QStringLiteral("T"),
                types = QStringLiteral("T"), taxId, emitter, kind, noEmission = QStringLiteral("T"),
                client;
        QDateTime from, to, emittedFrom, emittedTo;
        // The list call takes twelve arguments, passed by reference through host::Ref, in the
        // order the module expects. The test leaves the dates unset and fills only branch, series,
        // types and the no-emission flag.
        const Value list = net->AppServer(
            "GetRomaneioNF",
            {host::Ref(branch), host::Ref(series), host::Ref(types), host::Ref(taxId),
             host::Ref(emitter), host::Ref(from), host::Ref(to), host::Ref(emittedFrom),
             host::Ref(emittedTo), host::Ref(kind), host::Ref(noEmission), host::Ref(client)});
        TLancNFEntradaRecords::LoadServerPacket(r.cdsRomaneioNF, list.toPacket());
        s.dtsRomaneioNF->SetEnabled(true);
        // The list's current row is moved to `row`. The tests pass rows counted from 1, and the
        // invoice loaded below is the one on that row.
        r.cdsRomaneioNF.SetRecNo(row);

        const auto field = [&r](const char* name) {
            return r.cdsRomaneioNF.FieldByName(QString::fromLatin1(name)).AsString();
        };
        QString operKind = QStringLiteral("N"), state = QStringLiteral("BROWSE"), returns;
        // The invoice is fetched with the keys of the list's current row. operKind, state and
        // returns go by reference, as the call's out-parameters.
        const Value whole = net->AppServer(
            "GetNFDadosGerais",
            {field("CDFILIAL"), field("NRLANCTONF"), field("IDTPIJURNF"), field("NRINSJURNF"),
             field("CDFILIEMIT"), host::Ref(operKind), Value("N"), Value("N"),
             field("IDORIGDESTNF"), Value("N"), host::Ref(state), host::Ref(returns)});
        TClientDataSet* targets[] = {&r.cdsNotaFiscal,  &r.cdsItemNotaFisc, &r.cdsItemProduto,
                                     &r.cdsItemEncargo, &r.cdsContaPagar,   &r.cdsDadosAdic,
                                     &r.cdsImposNFTot,  &r.cdsItemProImpos};
        // Items from index 2 of the result are packets taken in the order of targets. Item 2 fills
        // cdsNotaFiscal, item 3 fills cdsItemNotaFisc, and so on up to item 9 for cdsItemProImpos.
        // Items 0 and 1 are not read here.
        for (int i = 0; i < int(std::size(targets)); ++i)
            TLancNFEntradaRecords::LoadServerPacket(*targets[i],
                                                    whole.toArray().at(i + 2).toPacket());
        r.RebuildWorkTables();
        boAlteraNF = true;
        // No date lock by default: a case that needs one sets boBloqueia after the screen is
        // built.
        boBloqueia = false;
        s.pgcPadrao->setTabEnabled(s.pgcPadrao->indexOf(s.tshFormulario), true);
        // The commands are set from the list's data source, so the screen starts with the commands
        // of a browsed row.
        s.ControlaBotoes(s.dtsRomaneioNF);
        return s;
    }

    // Writes values into the current row of ds as stored data (no change left in its log).
    static void store(TClientDataSet& ds, const QList<std::pair<const char*, QString>>& values) {
        // Edit, write, Post, then MergeChangeLog: the values become stored data, so ChangeCount
        // stays 0 and a cancel does not undo them. The tracking flag is put back to whatever it
        // was.
        const bool tracking = boAlteraNF;
        boAlteraNF = false;
        ds.Edit();
        for (const auto& [name, value] : values)
            ds.SetFieldValue(QString::fromLatin1(name), value);
        ds.Post();
        ds.MergeChangeLog();
        boAlteraNF = tracking;
    }

    static QString launchOf(TfrmLancNFEntrada& s) {
        return s.Records().cdsNotaFiscal.FieldByName(QStringLiteral("NRLANCTONF")).AsString();
    }
};

// Each case builds a fresh screen on the next list row, 1 through 9. One case's stored flags
// therefore never reach another.
TEST_F(EditModes, CommandsFollowTheRowAndTheHeaderState) {
    const struct {
        const char* name;
        QList<std::pair<const char*, QString>> row;
        // Four inputs drive each case: the row's IDDOCFINANC, the branch's IDGERNFIGUALXML, the
        // date lock, and whether the header is in edit. The remaining fields are the expected
        // command states. A blocked row with "L" gets change, remove and replicate back, while the
        // date lock takes all three away but leaves insert.
        const char* financing; // the row's IDDOCFINANC
        const char* xmlBound;  // branch IDGERNFIGUALXML
        bool dateLock;
        bool editing;
        bool insert, change, remove, confirm, replicate;
    } cases[] = {
        {"a plain row", {}, "N", "N", false, false, true, true, true, false, true},
        {"date-locked", {}, "N", "N", true, false, true, false, false, false, false},
        {"blocked",
         {{"IDBLOQUEADO", "S"}},
         "N",
         "N",
         false,
         false,
         true,
         false,
         false,
         false,
         false},
        {"blocked, payable released",
         {{"IDBLOQUEADO", "S"}},
         "L",
         "N",
         false,
         false,
         true,
         true,
         true,
         false,
         true},
        {"external operator's return",
         {{"IDNFDEVOOL", "S"}},
         "N",
         "N",
         false,
         false,
         true,
         false,
         true,
         false,
         true},
        {"replicated",
         {{"IDDOCREPLIC", "00010000000001"}},
         "N",
         "N",
         false,
         false,
         true,
         false,
         false,
         false,
         true},
        {"from an NF-e file it must equal",
         {{"IDNFGERADAVIAXML", "S"}},
         "N",
         "S",
         false,
         false,
         true,
         false,
         true,
         false,
         true},
        {"from an NF-e file, branch lets it differ",
         {{"IDNFGERADAVIAXML", "S"}},
         "N",
         "N",
         false,
         false,
         true,
         true,
         true,
         false,
         true},
        {"header being changed", {}, "N", "N", false, true, false, false, false, true, false},
    };
    int row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmLancNFEntrada& s = screenOn(row++);
        auto& r = s.Records();
        if (!c.row.isEmpty())
            store(r.cdsRomaneioNF, c.row);
        store(r.cdsRomaneioNF, {{"IDDOCFINANC", QString::fromLatin1(c.financing)}});
        // The header beside the list may be another invoice's: its release must not decide.
        store(r.cdsNotaFiscal,
              {{"IDDOCFINANC", QString::fromLatin1(c.financing) == u"L" ? "N" : "L"}});
        store(r.cdsParamDFE, {{"IDGERNFIGUALXML", QString::fromLatin1(c.xmlBound)}});
        boBloqueia = c.dateLock;
        if (c.editing)
            r.cdsNotaFiscal.Edit();
        // An editing case passes the header's data source, as the screen would during a change,
        // and a browse case passes the list's.
        s.ControlaBotoes(c.editing ? s.dtsPadrao : s.dtsRomaneioNF);

        EXPECT_EQ(s.mnuIncluir->isEnabled(), c.insert);
        EXPECT_EQ(s.mnuAlterar->isEnabled(), c.change);
        EXPECT_EQ(s.mnuExcluir->isEnabled(), c.remove);
        EXPECT_EQ(s.mnuConfirmar->isEnabled(), c.confirm);
        // Confirm and cancel are expected to be enabled together, so both are checked against the
        // same value.
        EXPECT_EQ(s.mnuCancelar->isEnabled(), c.confirm);
        EXPECT_EQ(s.mnuReplicDoc->isEnabled(), c.replicate);
        EXPECT_EQ(s.mnuNFProdRural->isEnabled(), c.editing);
        // The list cannot be left for another row while an invoice is typed.
        EXPECT_EQ(s.pgcPadrao->isTabEnabled(s.pgcPadrao->indexOf(s.tshFolhaDados)), !c.editing);
        // An editing case is cancelled, so the header is back in browse before the loop builds the
        // next screen.
        if (c.editing)
            s.mnuCancelar->trigger();
    }
    // No case may raise an error dialog. On failure the whole dialog log is printed.
    EXPECT_TRUE(dialogs.shown("error").isEmpty()) << dialogs.log().join('\n').toStdString();
}

TEST_F(EditModes, InsertStartsANewInvoiceWithTheBranchDefaults) {
    for (const char* typedEmission : {"N", "S"}) {
        SCOPED_TRACE(typedEmission);
        TfrmLancNFEntrada& s = screenOn(1);
        auto& r = s.Records();
        // The same insert is checked for a branch with IDOCINFORNF "N" and for one with "S". Only
        // the emission date's starting value differs between them.
        store(r.cdsParamDFE, {{"IDOCINFORNF", QString::fromLatin1(typedEmission)}});
        s.mnuIncluir->trigger();

        ASSERT_EQ(r.cdsNotaFiscal.State(), dsInsert);
        const auto header = [&r](const char* f) -> const nfe::data::TField& {
            return r.cdsNotaFiscal.FieldByName(QString::fromLatin1(f));
        };
        // The new invoice and its list row both carry "NOVOCODIGO" as the launch number until the
        // invoice is saved.
        EXPECT_EQ(header("NRLANCTONF").AsString(), "NOVOCODIGO");
        EXPECT_EQ(header("IDSTATUS").AsString(), "P");
        EXPECT_EQ(header("IDENTRSAIDOP").AsString(), "E");
        EXPECT_EQ(header("IDSISTEMA").AsString(), "DFE");
        // Every new invoice starts as a purchase, whether or not the branch blocks types by AF.
        EXPECT_EQ(header("CDTIPOOPER").AsString(), "01");
        EXPECT_EQ(header("IDORIGDESTNF").AsString(), "F");
        EXPECT_EQ(header("CDEMPRESA").AsString(), "01");
        EXPECT_EQ(header("DTENTRSAID").AsDateTime().date(), kProcessingDate);
        // A branch that has the emission date typed from the paper starts it empty.
        EXPECT_EQ(header("DTEMISSAO").IsNull(), QByteArray(typedEmission) == "S");
        EXPECT_EQ(r.cdsRomaneioNF.State(), dsInsert);
        EXPECT_EQ(r.cdsRomaneioNF.FieldByName(QStringLiteral("NRLANCTONF")).AsString(),
                  "NOVOCODIGO");
        EXPECT_TRUE(boInsert);
        EXPECT_EQ(s.pgcPadrao->currentWidget(), s.tshFormulario);
        EXPECT_FALSE(s.medCdFilial->isEnabled());
        EXPECT_TRUE(s.dbeCdTipoOper->isEnabled());
        EXPECT_TRUE(s.mnuConfirmar->isEnabled());
        EXPECT_FALSE(s.mnuIncluir->isEnabled());

        // Cancelling the new invoice leaves the list as it was.
        const int rows = r.cdsRomaneioNF.RecordCount();
        s.mnuCancelar->trigger();
        EXPECT_EQ(r.cdsNotaFiscal.State(), dsBrowse) << dialogs.log().join('\n').toStdString();
        EXPECT_EQ(r.cdsRomaneioNF.RecordCount(), rows);
        EXPECT_FALSE(boInsert);
        EXPECT_EQ(s.pgcPadrao->currentWidget(), s.tshFolhaDados);
    }
}

TEST_F(EditModes, ManifestationDecidesWhetherAChangeStarts) {
    const struct {
        const char* status;
        int answer; // 0: no question
        const char* refusal;
        bool edits;
    } cases[] = {
        {"2", 0,
         "Operação Bloqueada! Nota Fiscal com Manifestação Operação desconhecida. Para alteração "
         "desta nota é preciso alterar a manifestação do usuário.",
         false},
        {"1", 11, nullptr, false},
        {"4", 10, nullptr, true},
    };
    // The cases use list rows 12 to 14. dialogs.clear() at the start of each case keeps the error
    // and alert checks to that case's own dialogs.
    int row = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        dialogs.clear();
        TfrmLancNFEntrada& s = screenOn(row++);
        auto& r = s.Records();
        store(r.cdsNotaFiscal, {{"IDSTATUSMANIF", QString::fromLatin1(c.status)}});
        // The alert answer is queued only for a status that asks. Answer 11 leaves the invoice in
        // browse and 10 starts the change, as the cases expect.
        if (c.answer)
            dialogs.answerAlert(c.answer);
        s.mnuAlterar->trigger();

        EXPECT_EQ(r.cdsNotaFiscal.State(), c.edits ? dsEdit : dsBrowse);
        if (c.refusal) {
            EXPECT_EQ(dialogs.shown("error"), QStringList{QString::fromUtf8(c.refusal)});
        }
        if (c.answer) {
            ASSERT_EQ(dialogs.alertCalls().size(), 1);
            const auto& asked = dialogs.alertCalls().front();
            // The question names the manifestation: "1" gives "Operação Confirmada" and the other
            // asking status, "4", gives "Ciência da Emissão".
            EXPECT_EQ(asked.text, QStringLiteral("Atenção! Nota Fiscal com manifestação %1. "
                                                 "Deseja confirmar a operação?")
                                      .arg(c.status == QByteArray("1") ? "Operação Confirmada"
                                                                       : "Ciência da Emissão"));
            EXPECT_EQ(asked.dialogType, 3);
            EXPECT_EQ(asked.captions, (QStringList{"Sim", "Não"}));
            EXPECT_EQ(std::tie(asked.arg1, asked.arg2, asked.arg3), std::make_tuple(2, 0, 0));
        }
        if (c.edits)
            s.mnuCancelar->trigger();
    }
}

TEST_F(EditModes, CancelDropsTheTypedPayableFirstThenTheWholeChange) {
    TfrmLancNFEntrada& s = screenOn(16);
    auto& r = s.Records();
    s.mnuAlterar->trigger();
    ASSERT_EQ(r.cdsNotaFiscal.State(), dsEdit);
    // The value is saved before the change, so it can be compared after the full cancel. The
    // product quantity is changed only when the invoice has products.
    const double value = r.cdsNotaFiscal.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat();
    r.cdsNotaFiscal.SetFieldValue(QStringLiteral("VRNOTAFISC"), value + 10);
    if (!r.cdsItemProduto.IsEmpty()) {
        r.cdsItemProduto.Edit();
        r.cdsItemProduto.SetFieldValue(QStringLiteral("QTITEMPROD"), 99.0);
        r.cdsItemProduto.Post();
    }
    // The clerk typed the value in its box: leaving the supplier's box instead would offer to
    // make the instalments again.
    s.dbeVrNotaFisc->setFocus(Qt::OtherFocusReason);
    // The due-dates tab is enabled and shown, then a payable is appended. The first cancel must
    // act on this pending payable.
    s.pgcPadrao->setTabEnabled(s.pgcPadrao->indexOf(s.tshVencimento), true);
    s.pgcPadrao->setCurrentWidget(s.tshVencimento);
    r.cdsContaPagar.Append();
    ASSERT_TRUE(s.mnuCancelar->isEnabled()) << dialogs.log().join('\n').toStdString();

    s.mnuCancelar->trigger();
    EXPECT_EQ(r.cdsContaPagar.State(), dsBrowse);
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsEdit) << "only the payable is cancelled";

    // The second cancel drops the whole change. Every touched dataset is left with no pending
    // change, and the value is back to what was saved.
    s.mnuCancelar->trigger();
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsBrowse);
    for (TClientDataSet* ds : {&r.cdsNotaFiscal, &r.cdsItemProduto, &r.cdsContaPagar})
        EXPECT_EQ(ds->ChangeCount(), 0) << ds->Name().toStdString();
    EXPECT_DOUBLE_EQ(r.cdsNotaFiscal.FieldByName(QStringLiteral("VRNOTAFISC")).AsFloat(), value);
    EXPECT_TRUE(dialogs.log().filter(QStringLiteral("message:")).isEmpty())
        << "no question without a pending state-registration return";
}

TEST_F(EditModes, AnInvoiceBoundToItsNFeFileKeepsOnlyQuantitiesAndEntryDateOpen) {
    for (const bool dateLock : {false, true}) {
        SCOPED_TRACE(dateLock ? "date-locked" : "open");
        // Two different rows keep the two passes apart. Row, header and branch are all marked as
        // bound to their NF-e file before BloqueiaNF runs with the date lock.
        TfrmLancNFEntrada& s = screenOn(dateLock ? 18 : 19);
        auto& r = s.Records();
        store(r.cdsRomaneioNF, {{"IDNFGERADAVIAXML", "S"}});
        store(r.cdsNotaFiscal, {{"IDNFGERADAVIAXML", "S"}});
        store(r.cdsParamDFE, {{"IDGERNFIGUALXML", "S"}});
        boBloqueia = dateLock;
        s.pgcPadrao->setCurrentWidget(s.tshFormulario);
        s.BloqueiaNF(dateLock);

        // The cast gives the braced list one element type, and the other boxes convert to it.
        // Identity, series, number and value must all be read-only in both passes.
        for (host::TDBEdit* identity : {static_cast<host::TDBEdit*>(s.dbeNrInsJurNF), s.dbeSerie,
                                        s.dbeNumero, s.dbeVrNotaFisc})
            EXPECT_TRUE(identity->Link().ReadOnly()) << identity->objectName().toStdString();
        // The entry date is the one identity box that follows the date lock. Product quantities
        // stay open, while unit prices stay read-only.
        EXPECT_EQ(s.dbdEntrSaid->Link().ReadOnly(), dateLock);
        EXPECT_FALSE(s.dbgItemProduto->ReadOnlyGrid());
        EXPECT_FALSE(r.cdsItemProduto.FieldByName(QStringLiteral("QTITEMPROD")).ReadOnly());
        EXPECT_TRUE(r.cdsItemProduto.FieldByName(QStringLiteral("VRUNITITEM")).ReadOnly());
        EXPECT_FALSE(s.btpSerieNF->isEnabled());
        EXPECT_FALSE(s.mnuAlterar->isEnabled());
    }
}

TEST_F(EditModes, ASecondSessionCannotChangeAnInvoiceBeingChanged) {
    TfrmLancNFEntrada& s = screenOn(21);
    const QString launch = launchOf(s);
    // A second client logs in as DEMO and takes the server lock on this invoice's launch through
    // its own connection.
    nfe::rpc::ClientSession other;
    other.login(QStringLiteral("127.0.0.1"), server().port(), QStringLiteral("DEMO"),
                nfe::fixture::kPassword);
    auto desk = connect(QStringLiteral("Dfe99000.rdmNFComplemento"), &other);
    desk->AppServer("BloqueiaLancto", {QStringLiteral("0001"), launch});

    // While the other session holds the lock, the change is refused with kLocked and the header
    // stays in browse.
    s.mnuAlterar->trigger();
    EXPECT_EQ(s.Records().cdsNotaFiscal.State(), dsBrowse);
    EXPECT_EQ(dialogs.shown("error"), QStringList{kLocked});

    // Once the other desk lets go, this screen edits it, and cancelling hands it back.
    desk->AppServer("LiberaLancto", {QStringLiteral("0001"), launch});
    dialogs.clear();
    s.mnuAlterar->trigger();
    EXPECT_EQ(s.Records().cdsNotaFiscal.State(), dsEdit);
    // Once this screen is editing, the other session's lock call fails with a ServerError. After
    // cancel the same call succeeds, and the final release leaves the launch unlocked.
    EXPECT_THROW(desk->AppServer("BloqueiaLancto", {QStringLiteral("0001"), launch}),
                 nfe::rpc::ServerError);
    s.mnuCancelar->trigger();
    EXPECT_NO_THROW(desk->AppServer("BloqueiaLancto", {QStringLiteral("0001"), launch}));
    desk->AppServer("LiberaLancto", {QStringLiteral("0001"), launch});
}

TEST_F(EditModes, TypingInAChildPutsTheHeaderIntoEditOnce) {
    TfrmLancNFEntrada& s = screenOn(23);
    auto& r = s.Records();
    // Appending to a child puts the header into edit. After that child is cancelled the header is
    // still in edit, and a second child's append leaves it so. Only the screen's cancel brings it
    // back to browse.
    r.cdsDadosAdic.Append();
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsEdit);
    r.cdsDadosAdic.Cancel();
    r.cdsItemEncargo.Append();
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsEdit);
    r.cdsItemEncargo.Cancel();
    s.mnuCancelar->trigger();
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsBrowse);
}

} // namespace

// For the documentation: a new invoice as the clerk starts typing it (docs/screenshots).
TEST_F(EditModes, ScreenshotOfANewInvoice) {
    const QString folder = qEnvironmentVariable("NFE_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "NFE_SCREENSHOTS names no folder";
    // The picture shows list row 1 after insert, at a fixed window size. Pending events are
    // processed first, so the new invoice is painted.
    TfrmLancNFEntrada& s = screenOn(1);
    s.resize(1100, 640);
    s.mnuIncluir->trigger();
    QApplication::processEvents();
    QDir().mkpath(folder);
    EXPECT_TRUE(s.grab().save(QDir(folder).filePath(QStringLiteral("entry-new-invoice.png"))));
}

// An entry date outside the branch's window asks for a supervisor once per change; a date on a
// limit, windows not enforced, or a release already granted ask nothing.
TEST_F(EditModes, AnEntryDateOutsideTheWindowAsksForASupervisorOnce) {
    struct Case {
        const char* name;
        const char* laterAllowed; // IDLANCDTMAI: later dates allowed with a release
        int daysAfter;            // entry date = processing date + daysAfter (window: 5 days)
        bool alreadyReleased;
        bool asks;
    };
    // The branch allows 5 days past the processing date. A date 5 days later is on the limit and
    // asks nothing, while 6 days later asks. With later dates not enforced ("N"), or with a
    // release already granted, 30 days later asks nothing either.
    const Case cases[] = {
        {"windows not enforced", "N", 30, false, false},
        {"on the limit", "S", 5, false, false},
        {"a day past the limit", "S", 6, false, true},
        {"released for this change", "S", 30, true, false},
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmLancNFEntrada& s = screenOn(row++);
        auto& r = s.Records();
        // The earlier-date and branch-level limits are all "N", so only the later-date rule and
        // its 5-day window can ask.
        store(r.cdsParamDFE, {{"IDLANCDTMENFIL", "N"},
                              {"IDLANCDTMAIFIL", "N"},
                              {"IDLANCDTMEN", "N"},
                              {"IDLANCDTMAI", QString::fromLatin1(c.laterAllowed)},
                              {"NRDIASENTRPD", "5"}});
        // The entry date is written into the list row as stored data: tracking off, Post,
        // MergeChangeLog, tracking back on. It is the same sequence as store(), done here for a
        // QDateTime value.
        boAlteraNF = false;
        r.cdsRomaneioNF.Edit();
        r.cdsRomaneioNF.SetFieldValue(QStringLiteral("DTENTRSAID"),
                                      QDateTime(kProcessingDate.addDays(c.daysAfter), QTime(0, 0)));
        r.cdsRomaneioNF.Post();
        r.cdsRomaneioNF.MergeChangeLog();
        boAlteraNF = true;
        dtDataProc = QDateTime(kProcessingDate, QTime(0, 0));
        s.pgcPadrao->setCurrentWidget(s.tshFolhaDados);
        // Each case sets its own release flag and turns the date lock on before SenhaLiberacao
        // runs.
        boAltLiberacao = c.alreadyReleased;
        boBloqueia = true;
        // Credentials are queued only when a question is expected. A case that asks anyway without
        // them still fails on the count below.
        if (c.asks)
            dialogs.answerCredentials(QStringLiteral("SUPERVISOR"), QStringLiteral("super"));
        s.SenhaLiberacao();
        EXPECT_EQ(dialogs.shown(QStringLiteral("credentials")).size(), c.asks ? 1 : 0);
        if (c.asks) {
            // A granted release sets boAltLiberacao and lifts boBloqueia.
            EXPECT_TRUE(boAltLiberacao);
            EXPECT_FALSE(boBloqueia) << "a granted release lifts the date lock";
        }
        dialogs.clear();
    }
}

// A day whose stock implantation ran asks before an invoice of that day goes into edit; "Não"
// keeps the invoice in browse.
TEST_F(EditModes, ChangingAnInvoiceOfAnImplantedDayAsksFirst) {
    TfrmLancNFEntrada& s = screenOn(1);
    auto& r = s.Records();
    const auto header = [&r](const char* f) {
        return r.cdsNotaFiscal.FieldByName(QString::fromLatin1(f)).AsString();
    };
    // The implantation of the invoice's own entry day, stored as the database stores its dates.
    server().exec(
        QStringLiteral("INSERT INTO IMPLANTESTQ (CDFILIAL, DTIMPLANT) SELECT CDFILIRECE, "
                       "DTENTRSAID FROM NOTAFISCAL WHERE CDFILIAL = '%1' AND NRLANCTONF = '%2'")
            .arg(header("CDFILIAL"), header("NRLANCTONF")));
    boAlteraLib = false;
    // "No" makes Edit throw EAbort, and the header stays in browse with boAlteraLib still false.
    // "Yes" starts the edit and sets the flag.
    dialogs.answerMessage(host::mrNo);
    EXPECT_THROW(r.cdsNotaFiscal.Edit(), host::EAbort);
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsBrowse);
    EXPECT_FALSE(boAlteraLib);

    dialogs.answerMessage(host::mrYes);
    r.cdsNotaFiscal.Edit();
    EXPECT_EQ(r.cdsNotaFiscal.State(), dsEdit);
    EXPECT_TRUE(boAlteraLib);
    EXPECT_TRUE(
        dialogs.shown(QStringLiteral("message")).first().startsWith(QStringLiteral("Implantação")));

    // Leaving the entry date asks again only for another implanted date, once (a supervisor's
    // release lets the old date through the branch's window).
    boAltLiberacao = true;
    dialogs.clear();
    // With the date unchanged, leaving the box asks nothing.
    EXPECT_EQ(refusal([&] { s.dbdEntrSaidExit(); }), QString());
    EXPECT_TRUE(dialogs.shown(QStringLiteral("message")).isEmpty());
    const QDateTime before = r.cdsNotaFiscal.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime();
    // The day after, written as the database writes the invoice's own date.
    QString earlier = nfe::fixture::queryText(
        server(), QStringLiteral("SELECT DTENTRSAID FROM NOTAFISCAL WHERE CDFILIAL = '%1' AND "
                                 "NRLANCTONF = '%2'")
                      .arg(header("CDFILIAL"), header("NRLANCTONF")));
    earlier.replace(0, 10, before.date().addDays(1).toString(QStringLiteral("yyyy-MM-dd")));
    server().exec(
        QStringLiteral("INSERT INTO IMPLANTESTQ (CDFILIAL, DTIMPLANT) VALUES ('%1', '%2')")
            .arg(header("CDFILIRECE"), earlier));
    r.cdsNotaFiscal.SetFieldValue(QStringLiteral("DTENTRSAID"), before.addDays(1));
    qsizetype questions = 0;
    // The box is left twice on the same new date, and the answer is queued only before the first
    // exit. The total of one question shows that the second exit on the same date asks nothing.
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            dialogs.answerMessage(host::mrYes);
        EXPECT_EQ(refusal([&] { s.dbdEntrSaidExit(); }), QString());
        questions += dialogs.shown(QStringLiteral("message")).size();
    }
    EXPECT_EQ(questions, 1);
    s.mnuCancelar->trigger();
}
