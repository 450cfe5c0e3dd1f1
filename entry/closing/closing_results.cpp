// The closing's answer on screen: which records are errors the clerk sees, which stop at once,
// which only correct the invoice's records, and where each error leads.

#include "entry/closing/closing_results.h"

#include "entry/edit_modes_support.h"
#include "entry/lanc_nf_entrada.h"
#include "entry/loading_support.h"
#include "messages/catalog.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/dialogs.h"
#include "platform/host/module_codes.h"

#include <QAction>
#include <QGroupBox>
#include <QLocale>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

using namespace Cli_dfe99000;
using entry_edit::SetColumnVisible;
using entry_loading::msg;
using entry_loading::msg2;
using entry_loading::TrimmedText;
using nfe::data::TClientDataSet;

namespace entry_closing {

namespace {

// Formats with two decimals in Brazilian Portuguese style, so 7.5 becomes "7,50". The budget
// alerts use it for their percentages.
QString percent(double value) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(value, 'f', 2);
}

// The tax is left empty. The class strings given here ("0" to "9", "A" to "G") are the same
// characters that PosicionaErro's switch reads from the first place of a code.
VisibleError shown(const char* errorClass, const QString& text) {
    return {QString::fromLatin1(errorClass), text, QString()};
}

QString formatted(const QString& text, const QStringList& values) {
    return messages::Format(text, values);
}

} // namespace

// Maps one closing-result record to the row the clerk sees, or to nothing. Several codes share a
// class: every CST and CFOP check uses "9", so they all lead to the same control.
std::optional<VisibleError> VisibleErrorOf(const ResultRecord& r) {
    const QString& c = r.code;
    // These codes never become a visible row. ReadClosingErrors handles some of them itself,
    // either with a message box, with a record correction or with the monthly-basis module.
    static const QStringList silent = {"NRLANCESTQ", "NRLANCTONF", "NOTAFISCAL", "LIB00200_4",
                                       "AVISO_ERRO", "OCORR_ERRO", "Lanc_Aprov", "Prod_NOrAF",
                                       "BCMENSAL",   "RECESTOQUE", "SEMIMPOSTO", "ERROOUTRO"};
    if (silent.contains(c))
        return std::nullopt;
    // Names the document with object and its entry date with object2, ending in a full stop.
    if (c == u"DFE11000_2")
        return shown("8", msg2("Doc_Inf_P") + u' ' + r.object + QStringLiteral(", ") +
                              msg2("Data_Ent") + u' ' + r.object2 + u'.');
    if (c == u"LIB00200_3")
        return shown("5", msg("Irreg_Prod_Est"));
    if (c == u"LIB00200_2")
        return shown("7", msg("Implan_Rea"));
    if (c == u"LIB00200_5")
        return shown("9", msg("Est_Atu"));
    if (c == u"DFE11000_3")
        return shown("9", formatted(msg("Prod_Inat"), {r.object}));
    if (c == u"DFE11000_4")
        return shown("0", msg("Serie_NCad"));
    if (c == u"DFE11000_5")
        return shown("A", formatted(msg("Prod_NEst"), {r.object}));
    if (c == u"DFE11000_6")
        return shown("B", msg("Inve_Pend"));
    if (c == u"DFE11000_7")
        return shown("7", msg("DtInteg"));
    // The budget blocks name the month; the month number keys its name in the catalogue.
    const auto month = [&r] {
        // Going through toInt normalises the month, so "03" becomes the key "3". A non-numeric
        // month gives "0". When the catalogue lacks the key, the raw object3 is shown instead.
        const QString key = QString::number(r.object3.toInt());
        return messages::catalog(QStringLiteral("TfrmLancNFEntrada"), QStringLiteral("msgPadrao"))
                       .Contains(key)
                   ? msg(key.toLatin1().constData())
                   : r.object3;
    };
    if (c == u"ORC1")
        return shown("C", formatted(msg("LancC_Bloq"), {month()}));
    if (c == u"ORC2")
        return shown("D", formatted(msg("LancD_Bloq"), {month()}));
    // The percentage comes from object5, and "%" is passed as a separate argument. For example,
    // object5 = 12.345 gives "12,35" and "%".
    if (c == u"ORC3")
        return shown(
            "E", formatted(msg("Alert_Cons"), {r.object, percent(r.object5), QStringLiteral("%")}));
    if (c == u"ORC4")
        return shown(
            "F", formatted(msg("Alert_Desp"), {r.object, percent(r.object5), QStringLiteral("%")}));
    if (c == u"SEMIMPOBRI")
        return shown("G", formatted(msg2("Sem_ImpoObrig"), {r.object2, r.object}));
    if (c == u"CORPONF")
        return shown("G", formatted(msg2("CorpoNf_Obrig"), {r.object}));
    if (c == u"CSTINVALID")
        return shown("9", formatted(msg2("CSTINVALID"), {r.object, r.object2, r.object3}));
    if (c == u"CSTEMPTINV")
        return shown("9", formatted(msg2("CSTEMPTINV"), {r.object, r.object3}));
    if (c == u"CSTVRIMP")
        return shown("9", formatted(msg2("CSTVRIMP"), {r.object2, r.object}));
    if (c == u"1CFOPINV")
        return shown("9", formatted(msg2("1CFOPINV"), {r.object}));
    if (c == u"CSTICMSST")
        return shown("9", msg2("Sem_CstIcmsSt"));
    if (c == u"TERCEEMPTY")
        return shown("9", msg2("AGENTE_TERCE_EMPTY"));
    // Any other code is its own class; its object names a key of the host's fiscal catalogue
    // (four characters) followed by the tax the text speaks of.
    return VisibleError{c, r.object.left(4), r.object.mid(4)};
}

// Turns a stored fiscal key into the catalogue's sentence. An empty key, or one the catalogue
// lacks, comes back unchanged. Four characters are dropped from the front of the message and at
// most 200 are kept. Formatting is tried only if a '%' appears in the first 30 characters of the
// result: first with the tax once, then with the tax twice. If both attempts throw, the
// unformatted text is returned.
QString VisibleErrorText(const QString& stored, const QString& tax) {
    const auto& fiscal =
        messages::catalog(QStringLiteral("TdtmRotiFiscal"), QStringLiteral("msgPadrao"));
    if (stored.isEmpty() || !fiscal.Contains(stored))
        return stored;
    const QString text = fiscal.Msg(stored).mid(4, 200);
    if (!text.left(30).contains(u'%'))
        return text;
    try {
        return messages::Format(text, {tax});
    } catch (const messages::FormatError&) {
        try {
            return messages::Format(text, {tax, tax});
        } catch (const messages::FormatError&) {
            return text;
        }
    }
}

// Both dates start at midnight of the entry day. A stock-evolution date can pull the stock date
// earlier and push the posting date later, and it keeps its time. A processing date can only push
// the posting date later, at midnight. Example: entry on the 10th at 15:00, stock evolution on the
// 8th at 09:00 and processing on the 12th give stock = 8th 09:00 and posting = 12th 00:00.
ClosingDates ClosingDatesFor(const QDateTime& entry, const QDateTime& stockEvolution,
                             const QDateTime& processing) {
    const QDateTime day(entry.date(), QTime(0, 0));
    ClosingDates d{day, day};
    if (stockEvolution.isValid()) {
        d.stock = std::min(d.stock, stockEvolution);
        d.posting = std::max(d.posting, stockEvolution);
    }
    if (processing.isValid())
        d.posting = std::max(d.posting, QDateTime(processing.date(), QTime(0, 0)));
    return d;
}

} // namespace entry_closing

namespace {

// Scans the whole dataset from its first row and leaves the cursor on the match, or past the end.
// A null object matches on the code alone. An inactive dataset counts as holding nothing.
bool Holds(TClientDataSet& ds, const char* code, const char* object = nullptr) {
    if (!ds.Active())
        return false;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (TrimmedText(ds, "CDERRO") == QLatin1String(code) &&
            (!object || TrimmedText(ds, "CDOBJETO") == QLatin1String(object)))
            return true;
    return false;
}

// A missing field yields an empty string instead of failing, so result sets without some CDOBJETO
// columns still give records.
QString Text(const TClientDataSet& ds, const char* field) {
    const auto* f = ds.FindField(QString::fromLatin1(field));
    return f ? f->AsString().trimmed() : QString();
}

// object5 stays 0 when the CDOBJETO5 column is absent.
entry_closing::ResultRecord CurrentRecord(const TClientDataSet& ds) {
    entry_closing::ResultRecord r{Text(ds, "CDERRO"),    Text(ds, "CDOBJETO"),
                                  Text(ds, "CDOBJETO2"), Text(ds, "CDOBJETO3"),
                                  Text(ds, "CDOBJETO4"), 0};
    if (const auto* f = ds.FindField(QStringLiteral("CDOBJETO5")))
        r.object5 = f->AsFloat();
    return r;
}

// Null or disabled controls are skipped, so the error positions never fail on a control that is
// turned off.
void Focus(QWidget* control) {
    if (control && control->isEnabled())
        control->setFocus(Qt::OtherFocusReason);
}

} // namespace

// ---- reading the answer

bool TfrmLancNFEntrada::Existe_Erro() {
    // With no OCORR_ERRO record there is no error. The loop below restarts from the first row
    // because Holds has moved the cursor. An ERROOUTRO record shows its object as detail and
    // throws EAbort, so the caller never gets a return value in that case.
    if (!Holds(cdsRetornoFecha, "OCORR_ERRO"))
        return false;
    auto& ds = cdsRetornoFecha;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (TrimmedText(ds, "CDERRO") == u"ERROOUTRO") {
            // Refused all the same: the items and AF relations the closing took out before the
            // call come back, as after any other refusal.
            undoPendingDeletions();
            host::ShowDetailError(msg("Erro"), Text(ds, "CDOBJETO"));
            throw host::EAbort();
        }
    return true;
}

// For each of the two datasets that has pending changes, only the deleted rows are shown. These
// are undone from the first row until none remain. The break stops an endless loop when an undo
// fails. The earlier status filter is then put back.
void TfrmLancNFEntrada::undoPendingDeletions() {
    for (auto* ds : {&records_.cdsNFRelacAF, &records_.cdsItemProduto}) {
        if (!ds->Active() || ds->ChangeCount() == 0)
            continue;
        const auto previous = ds->StatusFilter();
        ds->SetStatusFilter({nfe::data::usDeleted});
        while (!ds->IsEmpty()) {
            ds->First();
            if (!ds->UndoLastChange(false))
                break;
        }
        ds->SetStatusFilter(previous);
    }
}

// Rebuilds the visible errors and the irregular-product list from scratch, walking every result
// record once and acting on its code. The errors command is opened after the walk. Cancela comes
// last, and only if a BCMENSAL record was seen, so the dialog still runs first.
void TfrmLancNFEntrada::ReadClosingErrors() {
    auto& header = records_.cdsNotaFiscal;
    if (header.Active() && !header.IsEmpty() && !header.Editing())
        header.Edit();
    undoPendingDeletions();
    auto& errors = records_.cdsErrosVisual;
    if (!errors.Active())
        errors.CreateDataSet();
    errors.EmptyDataSet();
    if (!cdsProdIrreg.Active()) {
        // The dataset is defined the first time with a single 10-character product column. Later
        // calls only empty it.
        cdsProdIrreg.AddField(QStringLiteral("CDPRODUTO"), nfe::data::ftString, 10);
        cdsProdIrreg.CreateDataSet();
    }
    cdsProdIrreg.EmptyDataSet();

    bool monthlyBasis = false;
    auto& result = cdsRetornoFecha;
    for (result.First(); !result.Eof(); result.Next()) {
        const auto record = CurrentRecord(result);
        const QString& code = record.code;
        if (code == u"Lanc_Aprov")
            host::MensErro(msg("Lanc_Aprov"));
        if (code == u"Prod_NOrAF")
            host::MensErro(msg("Prod_NOriAF"));
        // Each irregular product is recorded so that ResultErroItem can tell which products are
        // listed.
        if (code == u"LIB00200_3") {
            cdsProdIrreg.Append();
            cdsProdIrreg.SetFieldValue(QStringLiteral("CDPRODUTO"), record.object);
            cdsProdIrreg.Post();
        }
        if (code == u"BCMENSAL") {
            // The host's monthly-basis screen may ask this screen to drop the edit.
            monthlyBasis = true;
            monthlyBasisAsked = true;
            // The fifth parameter is read back after the call, so the module's answer replaces
            // monthlyBasisCancel.
            const auto& row = records_.cdsRomaneioNF;
            QVariantList params{branchCode(), TrimmedText(row, "CDFILIAL"),
                                TrimmedText(row, "NRLANCTONF"), false, monthlyBasisCancel};
            host::LoadBPL(host::modules::BaseCalcMensal, params);
            monthlyBasisCancel = params.value(4).toBool();
        }
        if (const auto visible = entry_closing::VisibleErrorOf(record)) {
            // Every LIB00200_3 record carries the same text, so however many products are
            // irregular, only one row is added for it. Other codes may repeat.
            const bool repeated =
                code == u"LIB00200_3" && errors.Locate(QStringLiteral("DSERRO"), visible->text);
            if (!repeated) {
                errors.Append();
                errors.SetFieldValue(QStringLiteral("CDERRO"), visible->errorClass);
                errors.SetFieldValue(QStringLiteral("DSERRO"), visible->text);
                errors.SetFieldValue(QStringLiteral("SGIMPOSTO"), visible->tax);
                errors.Post();
            }
        }
        // Atualiza_ErrosAvisos reads cdsRetornoFecha's current record, so it has to run here,
        // while the cursor is still on this record.
        if (code == u"AVISO_ERRO" || code == u"NOTAFISCAL")
            Atualiza_ErrosAvisos();
        if (code == u"RECESTOQUE")
            host::MensErro(msg("Indice_Fin"));
        if (code == u"SEMIMPOSTO")
            host::MensErro(msg2("Sem_Imposto"));
    }
    errors.First();
    closingDialogActive = false;
    ConfereErros(false);
    mnuErrosLancClick();
    if (monthlyBasis)
        Cancela();
}

// Applies one correction record to the matching row. The target table is chosen by object, and
// object2 is the row key. boAtuaNovoCod is forced true for the duration and then restored by the
// guard, even if an exception is thrown.
void TfrmLancNFEntrada::Atualiza_ErrosAvisos() {
    auto& r = records_;
    const auto record = CurrentRecord(cdsRetornoFecha);
    const bool tracking = boAtuaNovoCod;
    boAtuaNovoCod = true;
    const auto restore = qScopeGuard([tracking] { boAtuaNovoCod = tracking; });
    const auto update = [](TClientDataSet& ds, const QString& keys, const QVariant& values,
                           const std::function<void()>& set) {
        if (!ds.Active())
            return;
        // The item taxes show the current item's rows only; a record may name another item's.
        const bool filtered = ds.Filtered();
        // The filter is turned off so Locate can reach a row the current filter hides. The guard
        // turns it back on at every exit, including when nothing is found.
        ds.SetFiltered(false);
        const auto refilter = qScopeGuard([&ds, filtered] { ds.SetFiltered(filtered); });
        if (!ds.Locate(keys, values))
            return;
        ds.DisableControls();
        const auto enable = qScopeGuard([&ds] { ds.EnableControls(); });
        ds.Edit();
        set();
        ds.Post();
    };
    auto& items = r.cdsItemProduto;
    auto& taxes = r.cdsTrabItProImpos;
    auto& totals = r.cdsTrabImposNFTot;
    if (record.object == u"ITEMPROCFOP") {
        update(items, QStringLiteral("NRSEQITPROD"), record.object2,
               [&] { items.SetFieldValue(QStringLiteral("CDFISOPEITEM"), record.object4); });
    } else if (record.object == u"ITEMPRODUTO") {
        update(items, QStringLiteral("NRSEQITPROD"), record.object2, [&] {
            items.SetFieldValue(QStringLiteral("IDAVISOSITEM"), record.object3);
            items.SetFieldValue(QStringLiteral("CDSITUTRIBPR"), record.object4);
        });
    } else if (record.object == u"TRABITPROIMPOS") {
        // The key is a sequence of four characters followed by a tax of two. For example, "001203"
        // locates sequence "0012" with tax "03".
        const QVariantList key{record.object2.left(4), record.object2.mid(4, 2)};
        update(taxes, QStringLiteral("NRSEQIMPOIT;CDIMPOSTOIT"), key, [&] {
            taxes.SetFieldValue(QStringLiteral("IDAVISIMPOIT"), record.object3);
            taxes.SetFieldValue(QStringLiteral("VRIMPOSIT"), record.object5);
            const QString fiscal = TrimmedText(taxes, "CDFISCIMPOIT");
            // The visible value is zeroed when IDPERVISIMPSCRE is "N" and the fiscal code is 2 or
            // 3. Otherwise it equals object5.
            const bool hidden = TrimmedText(r.cdsParamDFE, "IDPERVISIMPSCRE") == u"N" &&
                                (fiscal == u"2" || fiscal == u"3");
            taxes.SetFieldValue(QStringLiteral("VRIMPOSVISUIT"), hidden ? 0.0 : record.object5);
        });
    } else if (record.object == u"TRABIMPOSNFTOT") {
        update(totals, QStringLiteral("CDIMPOSTOT"), record.object2, [&] {
            totals.SetFieldValue(QStringLiteral("IDAVISOSTOT"), record.object3);
            totals.SetFieldValue(QStringLiteral("IDERROSTOT"), record.object4);
            totals.SetFieldValue(QStringLiteral("VRIMPOSTOT"), record.object5);
        });
    } else if (record.code == u"NOTAFISCAL") {
        auto& header = r.cdsNotaFiscal;
        if (!header.Active() || header.IsEmpty())
            return;
        if (!header.Editing())
            header.Edit();
        header.SetFieldValue(QStringLiteral("CDFISOPENTF"), record.object);
        header.SetFieldValue(QStringLiteral("DSCDFISOPENF"), record.object2);
        header.Post();
    }
}

// ---- leading the clerk to the error

void TfrmLancNFEntrada::PosicionaErro(const QString& code) {
    // An empty code gives a null kind, which falls to default but still switches to the form page.
    // AtualizaMenus runs on every exit through the guard.
    const QChar kind = code.isEmpty() ? QChar() : code.at(0);
    const auto atEnd = qScopeGuard([this] { AtualizaMenus(); });
    // Kind '4' chooses its page itself, and 'G' keeps whatever page is current.
    if (kind != u'4' && kind != u'G')
        pgcPadrao->setCurrentWidget(tshFormulario);
    const auto currentItemGrid = [this]() -> QWidget* { return nbkItensNF->currentWidget(); };
    switch (kind.unicode()) {
    case '0': {
        // Clamping the index to 0–2 means an index out of range, such as -1, still picks a
        // control: -1 picks the first.
        QWidget* const issuers[] = {dbeNrInsJurClie, dbeNrInsJurNF, dbeCdFilial};
        Focus(issuers[qBound(0, nbkDestino->currentIndex(), 2)]);
        break;
    }
    case '1':
        Focus(dbgItemProImpos);
        break;
    case '2':
        Focus(dbgImposNFTot);
        break;
    case '3':
        Focus(dbeVrNotaFisc);
        break;
    case '4':
        if (pgcPadrao->isTabEnabled(pgcPadrao->indexOf(tshVencimento))) {
            pgcPadrao->setCurrentWidget(tshVencimento);
            Focus(dbgContaPagar);
        } else {
            pgcPadrao->setCurrentWidget(tshFormulario);
            Focus(dbgItemProduto);
        }
        break;
    case '5':
        nbkItensNF->setCurrentIndex(0);
        // QTITEMORIG is visible only when TipoOper(14) is "S".
        SetColumnVisible(dbgItemProduto, "QTITEMORIG", TipoOper(14) == u"S");
        grbDadosProd->setTitle(msg("Dad_Prod"));
        Focus(dbgItemProduto);
        break;
    case '6':
        nbkTransport->setCurrentIndex(1);
        grbTransport->setTitle(msg("E_SN"));
        Focus(dbgItemSemNF);
        break;
    case '7':
        Focus(dbdEntrSaid);
        break;
    case '8':
        Focus(dbeNumero);
        break;
    case '9':
    case 'G':
        Focus(currentItemGrid());
        break;
    case 'A':
    case 'B':
        Focus(dbgItemProduto);
        break;
    case 'C':
    case 'D':
    case 'E':
    case 'F':
        Focus(dbeVrNotaFisc);
        break;
    default:
        break;
    }
}

// Returns true when the product is not listed as irregular, which includes an inactive or empty
// list. The const_cast is needed because Locate moves the cursor.
bool TfrmLancNFEntrada::ResultErroItem(const QString& product) const {
    auto& irregular = const_cast<TClientDataSet&>(cdsProdIrreg);
    return !irregular.Active() || irregular.IsEmpty() ||
           !irregular.Locate(QStringLiteral("CDPRODUTO"), product.trimmed());
}

// Gives "0#LIB00200_2#" when no product is irregular, and "#LIB00200_3#" otherwise.
void TfrmLancNFEntrada::ResultIrreg(QString& text) const {
    const bool none = !cdsProdIrreg.Active() || cdsProdIrreg.IsEmpty();
    text = none ? QStringLiteral("0#LIB00200_2#") : QStringLiteral("#LIB00200_3#");
}

// Operation type "05" shows no warning columns. Types "07", "09" and "10" show only the item
// warnings. Every other type also shows the two tax image columns. Columns are only ever shown
// here, never hidden.
void TfrmLancNFEntrada::ConfereErros(bool show) {
    const QString type = TrimmedText(records_.cdsNotaFiscal, "CDTIPOOPER");
    if (type != u"05") {
        SetColumnVisible(dbgItemProduto, "IDAVISOSITEM", true);
        if (type != u"07" && type != u"09" && type != u"10") {
            SetColumnVisible(dbgItemProImpos, "IDIMAGEM", true);
            SetColumnVisible(dbgImposNFTot, "IDIMAGEM", true);
        }
    }
    for (host::TDBGrid* grid : {dbgItemProduto, dbgItemProImpos, dbgImposNFTot})
        grid->update();
    // The list is opened only when the caller asks for it and stlErrosNF holds something.
    if (!stlErrosNF.isEmpty() && show)
        sbtErrosClick();
}

// ---- the errors commands

void TfrmLancNFEntrada::sbtErrosClick() {
    // boAlteraNF is false while the list is open. Afterwards it is set back to true, not to its
    // earlier value.
    if (!sbtErros->isEnabled())
        return;
    boAlteraNF = false;
    const auto restore = qScopeGuard([] { boAlteraNF = true; });
    mnuErrosLancClick();
}

// Resets the answer, the release list and the return choice on every call. After a BCMENSAL record
// it returns before opening anything, which leaves the decision to the monthly-basis module.
void TfrmLancNFEntrada::mnuErrosLancClick() {
    closingAnswer = QLatin1Char(' ');
    releaseList.clear();
    returnChosen = false;
    closingDialogActive = true;
    if (monthlyBasisAsked)
        return;
    if (records_.cdsErrosVisual.Active() && !records_.cdsErrosVisual.IsEmpty()) {
        pendingClosing = QStringLiteral("S");
        // An answer of 'A' runs the AF check.
        const QChar answer = Cli_dfe99100::CriaErros();
        if (answer == u'A')
            sbtConsisteAFClick();
    }
    // closingAnswer was reset to a space above. The note is closed with releaseList only if
    // closingAnswer has become 'F' during the calls above.
    if (closingAnswer == u'F') {
        ConfereErros(false);
        FechaNotaFiscal(releaseList);
    }
}

// Opens the item error view in mode "I" for the current item's product.
void TfrmLancNFEntrada::mnuErrosItemClick() {
    Cli_dfe99500::CriaVisErroLancEntr(QStringLiteral("I"),
                                      TrimmedText(records_.cdsItemProduto, "CDPRODUTO"));
}
