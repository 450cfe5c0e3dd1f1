// The invoice's payable instalments: when the screen asks the server to split the payable amount
// (GravaVencimento), the totals that amount is made of, and the rules of an instalment typed or
// changed by hand in the "Vencimento" tab.

#include "contract/methods.h"
#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/catalog.h"
#include "messages/tmessages.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/numbers_dates.h"
#include "platform/host/searches.h"
#include "platform/host/text_utils.h"

#include <QGroupBox>
#include <QTabWidget>
#include <cmath>

using namespace Cli_dfe99000;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::TClientDataSet;
using nfe::rpc::Value;
using nfe::rpc::ValueType;

namespace {

// Whole cents of a value: the payables add and compare money, never binary fractions.
qint64 cents(double value) {
    // Rounds to the nearest cent rather than truncating: 19.99 * 100 is 1998.9999999999998 in
    // binary, and llround gives 1999.
    return std::llround(value * 100.0);
}

// Walks ds from its first row with the controls still, and leaves it on its first row.
template <typename Step> void walk(TClientDataSet& ds, Step step) {
    // An inactive dataset is not walked, and its cursor is left where it was.
    if (!ds.Active())
        return;
    ds.DisableControls();
    // The guard also runs when step throws, so the dataset is still returned to its first row with
    // its controls enabled.
    const auto restore = qScopeGuard([&ds] {
        ds.First();
        ds.EnableControls();
    });
    for (ds.First(); !ds.Eof(); ds.Next())
        step();
}

// One instalment of the server's split.
struct Instalment {
    double days = 0;
    QDateTime due;
    double value = 0;
};

// The server answers [attribute][instalment] (days, due date, value); an answer laid out by
// instalment is read as well. Anything else holds no instalment.
std::optional<QList<Instalment>> instalmentsOf(const Value& answer) {
    if (answer.type() != ValueType::Array)
        return std::nullopt;
    const auto& outer = answer.toArray();
    const auto number = [](const Value& v) {
        // Days and values may arrive as integers or as floating values; both are read as double.
        return v.type() == ValueType::Integer ? double(v.toInteger()) : v.toDouble();
    };
    const auto instalment = [&](const Value& days, const Value& due, const Value& value) {
        return Instalment{number(days), due.toDateTime(), number(value)};
    };
    QList<Instalment> out;
    // The by-attribute layout needs exactly three arrays of equal length whose first holds no
    // arrays. For example, [[30,60],[d1,d2],[500,500]] gives (30,d1,500) and (60,d2,500). Three
    // empty arrays give an empty split.
    const bool byAttribute =
        outer.size() == 3 &&
        std::all_of(outer.begin(), outer.end(),
                    [](const Value& v) { return v.type() == ValueType::Array; }) &&
        outer[0].toArray().size() == outer[1].toArray().size() &&
        outer[1].toArray().size() == outer[2].toArray().size() &&
        (outer[0].toArray().isEmpty() || outer[0].toArray()[0].type() != ValueType::Array);
    if (byAttribute) {
        for (int i = 0; i < outer[0].toArray().size(); ++i)
            out << instalment(outer[0].toArray()[i], outer[1].toArray()[i], outer[2].toArray()[i]);
        return out;
    }
    // Each row must be an array of at least three (days, due, value); anything past the third is
    // ignored. An empty outer array gives an empty list, not nullopt, so the caller still replaces
    // the instalments.
    for (const Value& row : outer) {
        // A single malformed row refuses the whole answer.
        if (row.type() != ValueType::Array || row.toArray().size() < 3)
            return std::nullopt;
        out << instalment(row.toArray()[0], row.toArray()[1], row.toArray()[2]);
    }
    return out;
}

} // namespace

// ---- the amount to split

double TfrmLancNFEntrada::TotalVencimentos() {
    // Summed in cents so that many instalments add without drift, then turned back into currency.
    qint64 total = 0;
    auto& payables = records_.cdsContaPagar;
    walk(payables,
         [&] { total += cents(payables.FieldByName(QStringLiteral("VRORIGPAG")).AsFloat()); });
    return double(total) / 100.0;
}

double TfrmLancNFEntrada::TotalImpoRetido() {
    qint64 total = 0;
    auto& totals = records_.cdsTrabImposNFTot;
    walk(totals, [&] {
        // Only totals whose treatment is "R" are considered at all.
        if (TrimmedText(totals, "IDTRATIMPO") != u"R")
            return;
        TEntryLookups::Reopen(lookups.qryImposto,
                              {{QStringLiteral("P_CDIMPOSTO"), TrimmedText(totals, "CDIMPOSTOT")}});
        // A tax the registry does not mark otherwise is withheld at the source.
        const QString withheld =
            lookups.qryImposto.IsEmpty()
                ? QStringLiteral("R")
                : lookups.qryImposto.FieldByName(QStringLiteral("IDDESCRFONTE")).AsString();
        // Besides "R" from the register, a tax missing from the register also counts as withheld.
        if (withheld == u"R")
            total += cents(totals.FieldByName(QStringLiteral("VRIMPOSTOT")).AsFloat());
    });
    return double(total) / 100.0;
}

double TfrmLancNFEntrada::TotalBrutoVenc() {
    auto& items = records_.cdsItemProduto;
    // An inactive item dataset is created empty, so it adds nothing to the total.
    if (!items.Active())
        items.CreateDataSet();
    const entry_edit::InvoiceView v(records_);
    qint64 total = 0;
    walk(items, [&] {
        TEntryLookups::Reopen(
            lookups.qrySubtVrBruto,
            {{QStringLiteral("P_IDENTRSAIDOP"), v.header("IDENTRSAIDOP")},
             {QStringLiteral("P_CDTIPOOPER"), v.header("CDTIPOOPER")},
             {QStringLiteral("P_CDFISOPEITEM"), TrimmedText(items, "CDFISOPEITEM")}});
        // An item counts only when qrySubtVrBruto has a row for the header's direction and
        // operation type and the item's fiscal operation.
        if (!lookups.qrySubtVrBruto.IsEmpty())
            total += cents(items.FieldByName(QStringLiteral("VRBRUTITEM")).AsFloat());
    });
    return double(total) / 100.0;
}

// ---- generating the instalments

void TfrmLancNFEntrada::GravaVencimento() {
    auto& header = records_.cdsNotaFiscal;
    // Nothing is generated unless the header is in edit, because the flags below are written into
    // it.
    if (!HeaderEditing())
        return;
    const auto& total = header.FieldByName(QStringLiteral("VRNOTAFISC"));
    // A null or zero invoice total leaves the instalments untouched.
    if (total.IsNull() || total.AsFloat() == 0)
        return;
    // The operation type says whether it generates payables; the invoice keeps its answer.
    ReopenTipoOperac(host::Ajusta(dbeCdTipoOper->text().trimmed(), 2));
    const auto& types = lookups.qryTipoOperac;
    const auto typeField = [&types](const char* field) {
        return types.IsEmpty() ? QString()
                               : types.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
    };
    // Both flags are copied even when the operation type was not found; they are then empty, and
    // an empty flag does not stop the split.
    header.SetFieldValue(QStringLiteral("IDGERAVENC"), typeField("IDGERAVENC"));
    header.SetFieldValue(QStringLiteral("IDUTILVENC"), typeField("IDUTILVENC"));
    const entry_edit::InvoiceView v(records_);
    // Stops when the type does not use payables, or does not generate them and boVencAF is false.
    if (v.header("IDUTILVENC") == u"N" || (v.header("IDGERAVENC") == u"N" && !boVencAF))
        return;
    const QString kind = v.header("IDORIGDESTNF");
    // Only an empty or "F" origin/destination kind goes on, and never a document whose IDDOCFINANC
    // is "L".
    if (!(kind.isEmpty() || kind == u"F") || v.header("IDDOCFINANC") == u"L")
        return;
    const QString integration = v.header("CDINTEGRACAO");
    // The integration code must be empty or start with "E-".
    if (!integration.isEmpty() && !integration.startsWith(QLatin1String("E-")))
        return;
    // The payable amount is the total less withheld taxes less the gross subtotal, in cents and
    // floored at zero. For example, 1000.00 - 15.00 - 200.00 gives 78500 cents, that is 785.00.
    const qint64 amountCents = std::max<qint64>(
        0, cents(total.AsFloat()) - cents(TotalImpoRetido()) - cents(TotalBrutoVenc()));
    if (amountCents <= 0)
        return;
    double amount = double(amountCents) / 100.0;

    const QString branch = v.header("CDFILIAL"), launch = v.header("NRLANCTONF");
    // cdsContAF is filled with the launch's AF contracts; it decides the second call form below
    // when the item relations do not settle one AF.
    frame_.load(connections_.netLancNFEntrada, QString(), nfe::contract::nf::GetContAF,
                {branch, launch}, cdsContAF);
    // The invoice belongs to one AF when every item relation names the same one.
    auto& relations = records_.cdsNFRelacAF;
    // oneAF is only true when relations exist and every row names the same AF. For example, AFs
    // 10, 10, 12 make it false at the third row.
    bool oneAF = relations.Active() && !relations.IsEmpty();
    QString previous;
    walk(relations, [&] {
        const QString af = TrimmedText(relations, "NRAUTOFORN");
        if (!previous.isNull() && af != previous)
            oneAF = false;
        previous = af;
    });
    // The key passed to the server is destination branch, launch branch and AF joined by "||".
    const auto afKey = [](TClientDataSet& ds) {
        return TrimmedText(ds, "CDFILDEST") + QStringLiteral("||") + TrimmedText(ds, "CDFILLANC") +
               QStringLiteral("||") + TrimmedText(ds, "NRAUTOFORN");
    };
    const QDateTime issued = header.FieldByName(QStringLiteral("DTEMISSAO")).AsDateTime();
    const QDateTime entered = header.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime();
    // Without a receiving branch, the screen's branch is sent.
    const QString receiver =
        v.header("CDFILIRECE").isEmpty() ? branchCode() : v.header("CDFILIRECE");
    Value answer;
    frame_.callWithRetry(connections_.netLancNFEntrada, QString(), [&] {
        auto& net = connections_.netLancNFEntrada;
        // There are three call forms. "A" keyed by the relations' single AF applies when importing
        // or splitting by AF. "A" keyed by the sole contract in cdsContAF comes next. Otherwise
        // "E" is sent with the supplier code.
        if ((boImportaAF || boVencAF) && oneAF) {
            relations.First();
            QString key = afKey(relations);
            answer = net.AppServer(nfe::contract::nf::CriaVencimentos,
                                   {QStringLiteral("A"), host::Ref(key), host::Ref(amount), issued,
                                    entered, receiver});
        } else if (cdsContAF.Active() && cdsContAF.RecordCount() == 1) {
            cdsContAF.First();
            QString key = afKey(cdsContAF);
            answer = net.AppServer(nfe::contract::nf::CriaVencimentos,
                                   {QStringLiteral("A"), host::Ref(key), host::Ref(amount), issued,
                                    entered, receiver});
        } else {
            answer = net.AppServer(nfe::contract::nf::CriaVencimentos,
                                   {QStringLiteral("E"), v.header("CDFORNECED"), host::Ref(amount),
                                    issued, entered, receiver});
        }
    });
    // This string is reported with the FormaPgto_AF_N_Def message. A string answer is not an
    // array, so instalmentsOf returns nullopt and the method stops below.
    if (answer.type() == ValueType::String && answer.toString() == u"ERROR_FPAFND")
        host::MensErro(msg2("FormaPgto_AF_N_Def"));
    // An answer that holds no instalment leaves the ones the invoice has.
    const auto split = instalmentsOf(answer);
    if (!split)
        return;

    auto& payables = records_.cdsContaPagar;
    // Instalments not yet read for this launch are loaded first, so the checks below see the
    // stored ones.
    if (!payables.Active())
        GetContaPagar(branch, launch);
    const bool supplierHasTerms =
        !lookups.qryFornecedor.IsEmpty() &&
        !lookups.qryFornecedor.FieldByName(QStringLiteral("IDTPFORPGTFO")).IsNull();
    // Without payment terms on the supplier, an invoice that already has instalments keeps them;
    // only an empty list receives the split.
    if (!supplierHasTerms && !payables.IsEmpty())
        return;
    // When the instalments already add up to the amount (785.00 against 400.00 + 385.00), they are
    // kept unless the IDTRATAVENC parameter is "M".
    if (cents(amount) == cents(TotalVencimentos()) && v.param("IDTRATAVENC") != u"M")
        return;

    // Every existing instalment is removed before the split is appended, so the list holds only
    // the server's instalments.
    while (!payables.IsEmpty()) {
        payables.First();
        payables.Delete();
    }
    // Rows are numbered from 1 in NRSEQVENPAG, with parcel "00" and status "A". The current date
    // and value start equal to the original ones.
    for (int i = 0; i < split->size(); ++i) {
        const Instalment& part = split->at(i);
        payables.Append();
        payables.SetFieldValue(QStringLiteral("CDFILIAL"), branch);
        payables.SetFieldValue(QStringLiteral("NRLANCTONF"), launch);
        payables.SetFieldValue(QStringLiteral("NRSEQVENPAG"), host::Ajusta(i + 1, 2));
        payables.SetFieldValue(QStringLiteral("NRPARCELAPAG"), QStringLiteral("00"));
        payables.SetFieldValue(QStringLiteral("IDSTATPAG"), QStringLiteral("A"));
        payables.SetFieldValue(QStringLiteral("QTDIASVENPAG"), part.days);
        payables.SetFieldValue(QStringLiteral("DTORIGVENPAG"), part.due);
        payables.SetFieldValue(QStringLiteral("DTATUAVENPAG"), part.due);
        payables.SetFieldValue(QStringLiteral("VRORIGPAG"), part.value);
        payables.SetFieldValue(QStringLiteral("VRATUAPAG"), part.value);
        payables.Post();
    }
    payables.First();
}

// ---- an instalment typed by hand

namespace {

// What the instalment grid shows for field on the current row ("" while the grid is not there).
QString shown(host::TDBGrid* grid, const char* field) {
    // Reads the grid's display text, not the field, so a column the clerk has cleared reads as
    // empty.
    return grid ? host::GridText(*grid, QString::fromLatin1(field)).trimmed() : QString();
}

} // namespace

// Shows the Vencimento tab, focuses the offending column, shows text and throws EAbort. Callers
// rely on it never returning: no code after a refusal runs, and a post in progress is abandoned.
void TfrmLancNFEntrada::RefuseInstalment(const char* column, const QString& text) {
    if (pgcPadrao->currentWidget() != tshVencimento)
        pgcPadrao->setCurrentWidget(tshVencimento);
    FocusGridColumn(QStringLiteral("dbgContaPagar"), QString::fromLatin1(column));
    host::MensErro(text);
    throw host::EAbort();
}

void TfrmLancNFEntrada::Vd_TpCtPag() {
    auto& payables = records_.cdsContaPagar;
    const QString typed = TrimmedText(payables, "CDTPCTPAGAR");
    // An empty type clears the financial class and passes.
    if (typed.isEmpty()) {
        payables.SetFieldValue(QStringLiteral("CDCLASSFINA"), QVariant());
        return;
    }
    // Ajusta is applied to the typed code, and the result is written back only when it differs.
    const QString code = host::Ajusta(typed, 6);
    TEntryLookups::Reopen(lookups.qryVdTpCtPag, {{QStringLiteral("P_CDTPCTPAGAR"), code}});
    if (lookups.qryVdTpCtPag.IsEmpty())
        RefuseInstalment("CDTPCTPAGAR", msg("TpCtPag_N"));
    if (code != typed)
        payables.SetFieldValue(QStringLiteral("CDTPCTPAGAR"), code);
    // The financial class always comes from the found type, so it cannot disagree with the code.
    payables.SetFieldValue(
        QStringLiteral("CDCLASSFINA"),
        lookups.qryVdTpCtPag.FieldByName(QStringLiteral("CDCLASSFINA")).AsString());
}

void TfrmLancNFEntrada::ContaPagarBeforePost() {
    auto& p = records_.cdsContaPagar;
    const auto field = [&p](const char* name) -> nfe::data::TField& {
        return p.FieldByName(QString::fromLatin1(name));
    };
    const QDate issued =
        records_.cdsNotaFiscal.FieldByName(QStringLiteral("DTEMISSAO")).AsDateTime().date();
    // The current value and date are reset to the original ones on every post.
    field("VRATUAPAG").SetValue(field("VRORIGPAG").Value());
    field("DTATUAVENPAG").SetValue(field("DTORIGVENPAG").Value());
    // A row needs at least its days or its due date before anything is derived.
    if (field("QTDIASVENPAG").IsNull() && field("DTORIGVENPAG").IsNull())
        RefuseInstalment("QTDIASVENPAG", msg("QuantDia_Inf"));

    // Only while boGeraVenc is false is one of days and due date derived from the other, according
    // to which one changed since the last post.
    if (!boGeraVenc) {
        // A record never posted counts as having a value.
        const QVariant oldValue = field("VRORIGPAG").OldValue();
        // Derivation is skipped for a posted row whose value was 0.
        const bool hadValue = oldValue.isNull() || oldValue.toDouble() != 0;
        const QVariant oldDays = field("QTDIASVENPAG").OldValue();
        if (!field("QTDIASVENPAG").IsNull() && oldDays != field("QTDIASVENPAG").Value() &&
            hadValue) {
            if (field("QTDIASVENPAG").AsFloat() < 0)
                RefuseInstalment("QTDIASVENPAG", msg("QuantDia_Inv"));
            // The due date is emission plus the whole days at midnight: 10.7 days gives emission +
            // 10.
            const QDateTime due(issued.addDays(qint64(field("QTDIASVENPAG").AsFloat())),
                                QTime(0, 0));
            field("DTORIGVENPAG").SetValue(due);
            field("DTATUAVENPAG").SetValue(due);
        }
        // This runs after the days step. A date just derived differs from the old one, so days is
        // rewritten from it: 10.7 becomes 10.
        const QVariant oldDue = field("DTORIGVENPAG").OldValue();
        if (!field("DTORIGVENPAG").IsNull() && oldDue != field("DTORIGVENPAG").Value() &&
            hadValue) {
            const QDate due = field("DTORIGVENPAG").AsDateTime().date();
            // An invalid emission date skips this check, and daysTo then yields 0.
            if (issued.isValid() && due < issued)
                RefuseInstalment("DTORIGVENPAG", msg("DtVenc_Inv"));
            field("QTDIASVENPAG").SetValue(double(issued.daysTo(due)));
        }
    }
    // Checks run in order: value present, value above zero, type of payable, days, due date. The
    // first failure refuses.
    if (field("VRORIGPAG").IsNull())
        RefuseInstalment("VRORIGPAG", msg("Valor_inf"));
    if (field("VRORIGPAG").AsFloat() <= 0)
        RefuseInstalment("VRORIGPAG", msg("Valor_m"));
    Vd_TpCtPag();
    if (field("QTDIASVENPAG").IsNull())
        RefuseInstalment("QTDIASVENPAG", messages::entryText(QStringLiteral("Nº_Inf")));
    if (field("DTORIGVENPAG").IsNull())
        RefuseInstalment("DTORIGVENPAG", msg("DtVenc_Inf"));
}

void TfrmLancNFEntrada::ContaPagarBeforeDelete() {
    QWidget* focused = focusWidget();
    // Confirmation is asked only when focus is on the grid or inside it; declining aborts the
    // deletion.
    const bool fromGrid =
        focused && (focused == dbgContaPagar || dbgContaPagar->isAncestorOf(focused));
    if (fromGrid &&
        host::MessageDlg(messages::Format(msg("Excl_Items"), {msg("cdsContaPagar")}),
                         host::MsgDlgType::Confirmation, host::mbYes | host::mbNo) != host::mrYes)
        throw host::EAbort();
    // An active header not in edit is put into edit mode.
    if (!HeaderEditing() && records_.cdsNotaFiscal.Active())
        records_.cdsNotaFiscal.Edit();
}

void TfrmLancNFEntrada::Vd_DataVenc() {
    auto& payables = records_.cdsContaPagar;
    if (!payables.Active())
        return;
    const QDate issued =
        records_.cdsNotaFiscal.FieldByName(QStringLiteral("DTEMISSAO")).AsDateTime().date();
    // The first row due before emission refuses at once, so the cursor stays on that row instead
    // of returning to the first.
    for (payables.First(); !payables.Eof(); payables.Next()) {
        const auto& due = payables.FieldByName(QStringLiteral("DTORIGVENPAG"));
        if (!due.IsNull() && issued.isValid() && due.AsDateTime().date() < issued)
            RefuseInstalment("DTORIGVENPAG", msg("DtVenc_Inv"));
    }
    payables.First();
}

void TfrmLancNFEntrada::installPayables() {
    // Entering the instalments checks what the header owes, as the items do; an invoice's
    // empty instalment list then gets the split of its payable amount.
    host::onUserEnter(dbgContaPagar, [this] {
        // A split is requested only when EnterBodyGrid passes, the header has a current row and no
        // instalment exists.
        if (EnterBodyGrid() && records::HasCurrentRow(records_.cdsNotaFiscal) &&
            (!records_.cdsContaPagar.Active() || records_.cdsContaPagar.IsEmpty()))
            GravaVencimento();
    });
    // Leaving a column of an instalment being typed checks that column at once.
    dbgContaPagar->OnColExit = [this](host::TDBGrid& grid) {
        auto& p = records_.cdsContaPagar;
        // Column checks run only while a row is in edit and the grid itself has focus.
        if (!p.Editing() || !grid.hasFocus())
            return;
        const nfe::data::TField* left = grid.SelectedField();
        if (!left)
            return;
        const QDate issued =
            records_.cdsNotaFiscal.FieldByName(QStringLiteral("DTEMISSAO")).AsDateTime().date();
        const QString name = left->FieldName();
        // Days and due date derive each other as in ContaPagarBeforePost, but without the
        // boGeraVenc and old-value conditions, and only when the grid shows text.
        if (name == u"QTDIASVENPAG" && !shown(&grid, "QTDIASVENPAG").isEmpty()) {
            if (left->AsFloat() < 0)
                RefuseInstalment("QTDIASVENPAG", msg("QuantDia_Inv"));
            p.SetFieldValue(QStringLiteral("DTORIGVENPAG"),
                            QDateTime(issued.addDays(qint64(left->AsFloat())), QTime(0, 0)));
        } else if (name == u"DTORIGVENPAG" && !shown(&grid, "DTORIGVENPAG").isEmpty()) {
            const QDate due = left->AsDateTime().date();
            if (due < issued)
                RefuseInstalment("DTORIGVENPAG", msg("DtVenc_Inv"));
            p.SetFieldValue(QStringLiteral("QTDIASVENPAG"), double(issued.daysTo(due)));
        } else if (name == u"VRORIGPAG" && !shown(&grid, "VRORIGPAG").isEmpty()) {
            if (left->AsFloat() <= 0)
                RefuseInstalment("VRORIGPAG", msg("Valor_m"));
        } else if (name == u"CDTPCTPAGAR") {
            Vd_TpCtPag();
        }
    };
    // The type of payable offers its search button while an instalment is being written.
    host::connectGuarded(dtsContaPagar, &host::TDataSource::stateChanged, this, [this] {
        const int column = host::IndiceCol(*dbgContaPagar, QStringLiteral("CDTPCTPAGAR"));
        // A grid without this column gets no button.
        if (column < 0)
            return;
        const auto style = records_.cdsContaPagar.Editing() ? host::cbsEllipsis : host::cbsNone;
        // Columns are rebuilt only when the style actually changes, not on every state change.
        if (dbgContaPagar->Columns()[column].ButtonStyle == style)
            return;
        dbgContaPagar->Column(column).ButtonStyle = style;
        dbgContaPagar->ColumnsChanged();
    });
    // The type of payable is chosen from its register.
    dbgContaPagar->OnEditButtonClick = [this](host::TDBGrid&) {
        // The whole register is reopened, and its two columns get the search's labels.
        TEntryLookups::Reopen(lookups.qryTpCtPag, {});
        auto& rows = lookups.qryTpCtPag.DataSet();
        if (auto* f = rows.FindField(QStringLiteral("CDTPCTPAGAR")))
            f->SetDisplayLabel(QStringLiteral("Código"));
        if (auto* f = rows.FindField(QStringLiteral("DSTPCTPAGAR")))
            f->SetDisplayLabel(QStringLiteral("Descrição"));
        host::TDataSource source(nullptr, &rows);
        // A cancelled search changes nothing.
        if (!host::Pesquisar_Plus(source, msg("TpCtPag") + u'|' + msg("N_TpCtPag")))
            return;
        auto& p = records_.cdsContaPagar;
        // The row is put into edit if needed, so the chosen code can be written. It is validated
        // later by the column exit or before post.
        if (!p.Editing())
            p.Edit();
        p.SetFieldValue(QStringLiteral("CDTPCTPAGAR"),
                        rows.FieldByName(QStringLiteral("CDTPCTPAGAR")).AsString());
    };
}
