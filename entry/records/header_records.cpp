// The invoice list, the header of the current invoice and the branch parameters.

#include "entry/records/field_table.h"
#include "entry/records/records_binding.h"
#include "package/messages/catalog.h"
#include "package/module_vars.h"
#include "platform/data/display_format.h"
#include "platform/host/context.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

using namespace nfe::data;
using namespace records;
using namespace Cli_dfe99000;

namespace {

QString msg(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmLancNFEntrada"), QStringLiteral("msgPadrao"))
        .Msg(key);
}

// The items of the drop-down cbbFreteConta, in the order of their stored codes.
struct FreightPayer {
    const char* code;
    const char* text;
};
constexpr FreightPayer kFreightPayers[] = {
    {"0", "Emitente"}, {"1", "Destinatário"}, {"2", "Terceiros"}, {"9", "Sem Frete"}};

} // namespace

void TLancNFEntradaRecords::declareHeaderRecords() {
    declareFields(cdsRomaneioNF, {
                                     {"NRINSJURNF", ftString, 20, "Inscrição"},
                                     {"NMRAZSOCFORN", ftString, 40, "Razão Social"},
                                     {"NRNOTAFISC", ftString, 20, "Nº da NF"},
                                     {"CDSERIEENTR", ftString, 5, "Série"},
                                     {"DTEMISSAO", ftDateTime, 0, "Data Emissão"},
                                     {"DTENTRSAID", ftDateTime, 0, "Data Entrada"},
                                     {"VRNOTAFISC", ftFloat, 0, "Valor NF", Shown, "#,##0.00"},
                                     {"CDFILIAL", ftString, 4, nullptr, Hidden},
                                     {"NRLANCTONF", ftString, 10, nullptr, Hidden},
                                     {"CDEMPRESA", ftString, 2, nullptr, Hidden},
                                     {"CDFILIRECE", ftString, 4, nullptr, Hidden},
                                     {"IDTPIJURNF", ftString, 1, nullptr, Hidden},
                                     {"IDSTATUS", ftString, 1, nullptr, Hidden},
                                     {"IDENTRSAIDOP", ftString, 1, nullptr, Hidden},
                                     {"IDBLOQUEADO", ftString, 1, nullptr, Hidden},
                                     {"CDTIPOOPER", ftString, 2, nullptr, Hidden},
                                     {"NMTIPOOPER", ftString, 30, nullptr, Hidden},
                                     {"CDFILIEMIT", ftString, 4, nullptr, Hidden},
                                     {"CDCLIENTE", ftString, 21, nullptr, Hidden},
                                     {"IDORIGDESTNF", ftString, 1, nullptr, Hidden},
                                     {"NMRAZSOCCLIE", ftString, 50, nullptr, Hidden},
                                     {"NMFILIAL", ftString, 30, nullptr, Hidden},
                                     {"NRLANCESTQ", ftString, 10, nullptr, Hidden},
                                     {"NMRAZSOCEMPR", ftString, 80, nullptr, Hidden},
                                     {"IDUTILVENC", ftString, 1, nullptr, Hidden},
                                     {"IDNFDEVOOL", ftString, 1, nullptr, Hidden},
                                     {"DSNOTAFISORIGOL", ftString, 30, nullptr, Hidden},
                                     {"IDDOCREPLIC", ftString, 14, nullptr, Hidden},
                                     {"IDNFGERADAVIAXML", ftString, 1, nullptr, Hidden},
                                     {"IDSTATUSMANIF", ftString, 1, nullptr, Hidden},
                                     {"IDDOCFINANC", ftString, 1, nullptr, Hidden},
                                 });
    cdsRomaneioNF.AfterOpen = bind(this, &R::cdsRomaneioNFAfterOpen);
    cdsRomaneioNF.AfterScroll = bind(this, &R::cdsRomaneioNFAfterOpen);
    cdsRomaneioNF.AfterInsert = bind(this, &R::cdsRomaneioNFAfterInsert);
    cdsRomaneioNF.FieldByName("CDFILIAL").OnGetText = bind(this, &R::cdsRomaneioNFCDFILIALGetText);
    cdsRomaneioNF.FieldByName("NMTIPOOPER").OnGetText =
        bind(this, &R::cdsRomaneioNFNMTIPOOPERGetText);

    declareFields(cdsNotaFiscal, {
                                     {"CDFILIAL", ftString, 4},
                                     {"DTENTRSAID", ftDateTime},
                                     {"CDSERIEENTR", ftString, 5, "Série"},
                                     {"NRLANCTONF", ftString, 10, "Nº Lançamento"},
                                     {"VRPRODUTOS", ftFloat, 0, nullptr, Hidden, "###0.00"},
                                     {"IDTPIJURTRAN", ftString, 1, nullptr, Hidden},
                                     {"CDEMPRESA", ftString, 2, nullptr, Hidden},
                                     {"VRNOTAFISC", ftFloat, 0, "Valor NF", Shown, "###0.00"},
                                     {"NRINSJURTRAN", ftString, 20, nullptr, Hidden},
                                     {"CDINSCESTA", ftString, 16, nullptr, Hidden},
                                     {"NRPLACAVEIC", ftString, 7, nullptr, Hidden},
                                     {"DSMODDOCFISC", ftString, 40, nullptr, Hidden},
                                     {"CDINSCMUNI", ftString, 16, nullptr, Hidden},
                                     {"SGUFVEIC", ftString, 2, nullptr, Hidden},
                                     {"DSCDFISOPENF", ftString, 50, nullptr, Hidden},
                                     {"CDFILIRECE", ftString, 4, nullptr, Hidden},
                                     {"IDPGTOFRETE", ftString, 1, nullptr, Hidden},
                                     {"IDDOCCONTAB", ftString, 1, nullptr, Hidden},
                                     {"IDTPIJURNF", ftString, 1, nullptr, Hidden},
                                     {"DSQTDEVOLU", ftString, 6, nullptr, Hidden},
                                     {"IDSTATUS", ftString, 1, nullptr, Hidden},
                                     {"NRINSJURNF", ftString, 20, "Inscrição"},
                                     {"DSESPECVOLU", ftString, 10, nullptr, Hidden},
                                     {"VRPBRUTOVOLU", ftFloat, 0, nullptr, Hidden},
                                     {"DSMARCAVOLU", ftString, 60, nullptr, Hidden},
                                     {"VRPLIQUVOLU", ftFloat, 0, nullptr, Hidden},
                                     {"CDFORNECED", ftString, 21, nullptr, Hidden},
                                     {"DSNUMEVOLU", ftString, 15, nullptr, Hidden},
                                     {"IDENTRSAIDOP", ftString, 1, nullptr, Hidden},
                                     {"IDDOCFINANC", ftString, 1, nullptr, Hidden},
                                     {"IDBLOQUEADO", ftString, 1, nullptr, Hidden},
                                     {"NRNOTAFISC", ftString, 20, "Nº da NF"},
                                     {"CDTIPOOPER", ftString, 2, nullptr, Hidden},
                                     {"IDDOCFISCAL", ftString, 1, nullptr, Hidden},
                                     {"DTEMISSAO", ftDateTime, 0, "Data Emissão", Hidden},
                                     {"IDERROS", ftString, 30, nullptr, Hidden},
                                     {"IDAVISOS", ftString, 30, nullptr, Hidden},
                                     {"CDMODDOCFISC", ftString, 2, nullptr, Hidden},
                                     {"IDSISTEMA", ftString, 3, nullptr, Hidden},
                                     {"CDFILIEMIT", ftString, 4, nullptr, Hidden},
                                     {"CDCLIENTE", ftString, 21, nullptr, Hidden},
                                     {"IDORIGDESTNF", ftString, 1, nullptr, Hidden},
                                     {"CDINTEGRACAO", ftString, 16, nullptr, Hidden},
                                     {"DTLANCAMENNF", ftDateTime, 0, nullptr, Hidden},
                                     {"CDALMOXARIFE", ftString, 6, "Almoxirifado"},
                                     {"CDLOCALESTOQ", ftString, 6, "Localização"},
                                     {"IDGERAVENC", ftString, 1, nullptr, Hidden},
                                     {"IDUTILVENC", ftString, 1, nullptr, Hidden},
                                     {"CDFISOPENTF", ftString, 5},
                                     {"IDNOTAIMPAF", ftString, 1, nullptr, Fixed},
                                     {"DTCOMPFATUR", ftDateTime, 0, nullptr, Hidden},
                                     {"NRCPFCNPJNF", ftString, 20, nullptr, Hidden},
                                     {"NRACESSONFE", ftString, 50},
                                     {"IDSTATUSNFE", ftString, 1},
                                     {"NRNOTAFISCALELE", ftString, 9},
                                     {"DSOBSSTATUSNFE", ftString, 1000},
                                     {"NRPROTOCOLONFE", ftString, 15},
                                     {"IDTIPOEMISNFE", ftString, 1},
                                     {"IDTPAMBNFE", ftString, 1},
                                     {"DTHRPROTOCOLNFE", ftDateTime},
                                     {"IDNFGERADAVIAXML", ftString, 1},
                                     {"CDCHAVEACESNFPS", ftString, 50},
                                     {"HORA", ftString, 5},
                                     {"DSCFOPINFUSU", ftString, 50},
                                     {"CDCFOPINFUSU", ftString, 11},
                                     {"IDSTATUSMANIF", ftString, 1, nullptr, Hidden},
                                     {"CDFORNECEDREME", ftString, 21},
                                     {"IDTPIJURFORREME", ftString, 1},
                                     {"NRINSJURFORREME", ftString, 20},
                                     {"NRNFREMESSA", ftString, 20},
                                 });
    // 44 digits in eleven groups of four; the separators are not stored.
    cdsNotaFiscal.FieldByName("NRACESSONFE")
        .SetEditMask(QStringLiteral("9999.9999.9999.9999.9999.9999.9999.9999.9999.9999.9999;0; "));
    cdsNotaFiscal.AfterOpen = bind(this, &R::cdsNotaFiscalAfterOpen);
    cdsNotaFiscal.BeforeEdit = bind(this, &R::cdsNotaFiscalBeforeEdit);
    cdsNotaFiscal.AfterEdit = bind(this, &R::cdsNotaFiscalAfterEdit);
    cdsNotaFiscal.OnNewRecord = bind(this, &R::cdsNotaFiscalNewRecord);
    auto field = [this](const char* name) -> TField& {
        return cdsNotaFiscal.FieldByName(QString::fromLatin1(name));
    };
    field("DTENTRSAID").OnChange = bind(this, &R::cdsNotaFiscalDTENTRSAIDChange);
    field("VRNOTAFISC").OnChange = bind(this, &R::cdsNotaFiscalVRNOTAFISCChange);
    field("IDPGTOFRETE").OnGetText = bind(this, &R::cdsNotaFiscalIDPGTOFRETEGetText);
    field("IDPGTOFRETE").OnSetText = bind(this, &R::cdsNotaFiscalIDPGTOFRETESetText);
    field("DTHRPROTOCOLNFE").OnGetText = bind(this, &R::cdsNotaFiscalDTHRPROTOCOLNFEGetText);
    field("DSCFOPINFUSU").OnGetText = bind(this, &R::cdsNotaFiscalDSCFOPINFUSUGetText);
    field("CDCFOPINFUSU").OnGetText = bind(this, &R::cdsNotaFiscalCDCFOPINFUSUGetText);
    field("NRINSJURFORREME").OnGetText = bind(this, &R::cdsNotaFiscalNRINSJURFORREMEGetText);

    declareFields(cdsParamDFE, {
                                   {"IDBLOQCFOPNF", ftString, 1},
                                   {"IDUTCODBARRA", ftString, 1},
                                   {"IDESTONLINE", ftString, 1},
                                   {"IDPERMESTNEG", ftString, 1},
                                   {"IDCTRLESTQ", ftString, 1},
                                   {"IDLANCDTMEN", ftString, 1},
                                   {"NRDIASENTR", ftFloat},
                                   {"IDLANCDTMAI", ftString, 1},
                                   {"IDTRATAVENC", ftString, 1},
                                   {"VRPETOLEENTR", ftFloat},
                                   {"IDBLOQFORIRR", ftString, 1},
                                   {"NRDIASENTRPD", ftFloat},
                                   {"CDFILIAL", ftString, 4},
                                   {"DTPROCESSA", ftDateTime},
                                   {"NRDIASSAID", ftFloat},
                                   {"NRDIASSAIDPD", ftFloat},
                                   {"NRDIASAJUS", ftFloat},
                                   {"NRDIASAJUSPD", ftFloat},
                                   {"IDCONAUTIRRG", ftString, 1},
                                   {"IDBLQESTFMES", ftString, 1},
                                   {"NRDIABLOQEST", ftString, 2},
                                   {"IDBLOQPRESTO", ftString, 1},
                                   {"IDAVNFNREPEN", ftString, 1},
                                   {"IDNFOUTRASNF", ftString, 1},
                                   {"IDULTIDTVALQ", ftString, 1},
                                   {"IDIMPAVLANNF", ftString, 1},
                                   {"NRTAMNUMNFUT", ftFloat},
                                   {"NRTAMNUMNFUTS", ftFloat},
                                   {"IDUTILALLONF", ftString, 1},
                                   {"CDALMOXARIFE", ftString, 6},
                                   {"CDLOCALESTOQ", ftString, 6},
                                   {"IDTPLANCDESC", ftString, 1},
                                   {"CDFILISUP", ftString, 4},
                                   {"IDCONSFORNFJ", ftString, 1},
                                   {"IDBLPRCOMEST", ftString, 1},
                                   {"IDUTILALMOX", ftString, 1},
                                   {"IDUTILLCESTQ", ftString, 1},
                                   {"IDUTILLOTE", ftString, 1},
                                   {"IDUTCODBARFI", ftString, 1},
                                   {"DSPARFILFIS", ftString, 30},
                                   {"IDAVNFNOCORR", ftString, 1, nullptr, Hidden},
                                   {"IDBLOQCMPSAF", ftString, 1},
                                   {"IDGERANFDEVO", ftString, 1},
                                   {"CDGRUPOFISC", ftString, 3},
                                   {"IDPERFORNECO", ftString, 1},
                                   {"IDOCINFORNF", ftString, 1},
                                   {"IDUTILINTNFF", ftString, 1},
                                   {"IDUTILINTNFG", ftString, 1},
                                   {"IDUTRELACFORNAF", ftString, 1},
                                   {"IDBLOQCMPSAFFIL", ftString, 1},
                                   {"NRDIASBLOQDTEMI", ftFloat},
                                   {"NRDIASAVISDTEMI", ftFloat},
                                   {"IDLANCDTMENFIL", ftString, 1},
                                   {"NRDIASENTRFIL", ftFloat},
                                   {"NRDIASSAIDFIL", ftFloat},
                                   {"NRDIASAJUSFIL", ftFloat},
                                   {"IDLANCDTMAIFIL", ftString, 1},
                                   {"NRDIASENTRPDFIL", ftFloat},
                                   {"NRDIASSAIDPDFIL", ftFloat},
                                   {"NRDIASAJUSPDFIL", ftFloat},
                                   {"IDUTBLOQOPAF", ftString, 1},
                                   {"IDSUGMODNF", ftString, 20},
                                   {"IDOBRCHAVACES", ftString, 1},
                                   {"IDTPIMPNFE", ftString, 1},
                                   {"IDPERVISIMPSCRE", ftString, 1},
                                   {"IDUTILNFELANCNF", ftString, 1},
                                   {"IDBLOQALTPROXML", ftString, 1},
                                   {"IDGERNFIGUALXML", ftString, 1},
                                   {"IDPELANIMPXML", ftString, 1},
                                   {"IDETIQPRODOL", ftString, 1},
                               });
    cdsParamDFE.AfterOpen = bind(this, &R::cdsParamDFEAfterOpen);
}

// ---- cdsRomaneioNF

void TLancNFEntradaRecords::cdsRomaneioNFAfterOpen(TClientDataSet&) {
    // The screen reconfigures itself for the current list row here (locks, captions, switches).
}

void TLancNFEntradaRecords::cdsRomaneioNFAfterInsert(TClientDataSet& DataSet) {
    DataSet.SetFieldValue(QStringLiteral("NRLANCTONF"), kNovoCodigo);
    DataSet.SetFieldValue(QStringLiteral("NRLANCESTQ"), kNovoCodigo);
}

void TLancNFEntradaRecords::cdsRomaneioNFCDFILIALGetText(TField& Sender, QString& Text, bool) {
    const TClientDataSet& ds = Sender.DataSet();
    Text = msg(QStringLiteral("NLanc")) + text(ds, "NRLANCTONF") + QStringLiteral(" - ") +
           text(ds, "NMTIPOOPER");
    if (text(ds, "IDNFDEVOOL") == u"S" && text(ds, "IDSTATUS") == u"P")
        Text += msg(QStringLiteral("NF_DevOL"));
}

void TLancNFEntradaRecords::cdsRomaneioNFNMTIPOOPERGetText(TField& Sender, QString& Text, bool) {
    const TClientDataSet& ds = Sender.DataSet();
    Text = Sender.AsString();
    if (text(ds, "CDTIPOOPER") == u"10")
        return;
    if (text(ds, "IDSTATUS") == u"C")
        Text += msg(QStringLiteral("NFCanc"));
    else if (text(ds, "IDBLOQUEADO") == u"S" && text(ds, "IDDOCFINANC") != u"L")
        Text += msg(QStringLiteral("NFBloq"));
}

// ---- cdsNotaFiscal

void TLancNFEntradaRecords::cdsNotaFiscalAfterOpen(TClientDataSet& DataSet) {
    host_->OpenInscrEstad(text(DataSet, "CDEMPRESA"), text(DataSet, "CDINSCESTA"));
}

void TLancNFEntradaRecords::cdsNotaFiscalBeforeEdit(TClientDataSet&) {
    // The edit-mode rules decide here whether the header may be altered.
}

void TLancNFEntradaRecords::cdsNotaFiscalAfterEdit(TClientDataSet&) {
    // The edit-mode rules switch the screen into alteration here.
}

void TLancNFEntradaRecords::cdsNotaFiscalNewRecord(TClientDataSet& DataSet) {
    auto set = [&DataSet](const char* field, const QVariant& value) { put(DataSet, field, value); };
    set("NRLANCTONF", kNovoCodigo);
    set("IDENTRSAIDOP", QStringLiteral("E"));
    set("IDSTATUS", QStringLiteral("P"));
    const QDateTime processingDay(dtDataProc.date(), QTime(0, 0));
    set("DTENTRSAID", processingDay);
    set("DTCOMPFATUR", QDateTime(QDate::currentDate(), QTime(0, 0)));

    host_->NewHeaderStarted();
    rememberedLaunch = kNovoCodigo;
    DataSet.FieldByName(QStringLiteral("NRACESSONFE")).SetTag(0);

    // A branch that has the emission date typed starts it empty, unless the processing date
    // carries a time, which makes the entry date differ from it.
    const bool typedEmission =
        cdsParamDFE.Active() && !cdsParamDFE.IsEmpty() && text(cdsParamDFE, "IDOCINFORNF") == u"S";
    const bool entryDiffers =
        DataSet.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime() != dtDataProc;
    set("DTEMISSAO", !typedEmission || entryDiffers ? QVariant(processingDay) : QVariant());

    set("CDFILIRECE", host_->BranchBoxText());
    set("CDFILIAL", host::FiliProc());
    set("IDSISTEMA", QStringLiteral("DFE"));

    const QString operType =
        boImportaAF || boNFImpNFe || host_->NFeKeyFlag() ? lastOperType : QStringLiteral("01");
    if (const auto origin = host_->OpenTipoOperac(operType)) {
        set("CDTIPOOPER", operType);
        set("IDORIGDESTNF", *origin);
    } else {
        host_->FocusControl(QStringLiteral("dbeCdTipoOper"));
    }
    set("IDORIGDESTNF", host_->OpenTipoOperac(operType).value_or(QString()));

    const QString chosen = text(DataSet, "CDTIPOOPER");
    lastOperType = chosen.isEmpty() ? QStringLiteral("00") : chosen;
    stlItemNF.clear();

    if (!boNFImpNFe) {
        set("IDTPAMBNFE", QStringLiteral("0"));
        set("IDSTATUSNFE", QStringLiteral("P"));
        set("IDTIPOEMISNFE", QStringLiteral("0"));
        set("IDNFGERADAVIAXML", QStringLiteral("N"));
    }
}

namespace {
// Payables are generated from the header's value and date only while nobody has started them.
bool payablesPending(const TClientDataSet& header, const TClientDataSet& payables) {
    const bool editing = header.Editing();
    return editing && boAlteraNF && payables.State() != dsInsert && payables.IsEmpty();
}
} // namespace

void TLancNFEntradaRecords::cdsNotaFiscalDTENTRSAIDChange(TField&) {
    if (payablesPending(cdsNotaFiscal, cdsContaPagar) && cdsTrabImposNFTot.Active())
        host_->GravaVencimento();
}

void TLancNFEntradaRecords::cdsNotaFiscalVRNOTAFISCChange(TField&) {
    if (payablesPending(cdsNotaFiscal, cdsContaPagar))
        host_->GravaVencimento();
}

void TLancNFEntradaRecords::cdsNotaFiscalIDPGTOFRETEGetText(TField& Sender, QString& Text, bool) {
    Text.clear();
    const QString code = Sender.AsString();
    for (const FreightPayer& p : kFreightPayers)
        if (code == QLatin1String(p.code))
            Text = QString::fromUtf8(p.text);
}

void TLancNFEntradaRecords::cdsNotaFiscalIDPGTOFRETESetText(TField& Sender, const QString& Text) {
    if (Text.isEmpty())
        return Sender.Clear();
    for (const FreightPayer& p : kFreightPayers)
        if (Text == QString::fromUtf8(p.text))
            return Sender.SetValue(QString::fromLatin1(p.code));
    // A text that is none of the drop-down's items keeps the stored code rather than store a
    // code nobody chose.
}

void TLancNFEntradaRecords::cdsNotaFiscalDTHRPROTOCOLNFEGetText(TField& Sender, QString& Text,
                                                                bool) {
    Text = Sender.IsNull()
               ? QString()
               : FormatDateTime(QStringLiteral("ddd ddddd hh:nn:ss"), Sender.AsDateTime());
}

void TLancNFEntradaRecords::cdsNotaFiscalDSCFOPINFUSUGetText(TField& Sender, QString& Text, bool) {
    Text = Sender.IsNull() ? text(Sender.DataSet(), "DSCDFISOPENF") : Sender.AsString();
}

void TLancNFEntradaRecords::cdsNotaFiscalCDCFOPINFUSUGetText(TField& Sender, QString& Text, bool) {
    Text = Sender.IsNull() ? text(Sender.DataSet(), "CDFISOPENTF") : Sender.AsString();
}

void TLancNFEntradaRecords::cdsNotaFiscalNRINSJURFORREMEGetText(TField& Sender, QString& Text,
                                                                bool) {
    Text = Sender.AsString();
    if (Text.isEmpty() || focused(QStringLiteral("dbeForneNFRemessa")))
        return;
    Text = host::FormatMaskText(host::PictPess(text(Sender.DataSet(), "IDTPIJURFORREME")), Text);
}

// ---- cdsParamDFE

void TLancNFEntradaRecords::cdsParamDFEAfterOpen(TClientDataSet& DataSet) {
    const bool percent = !DataSet.IsEmpty() && text(DataSet, "IDTPLANCDESC") == u"P";
    stColunaDesc = percent ? QStringLiteral("VRDESPERITEM") : QStringLiteral("VRDESCITEM");
    host_->ShowDiscountColumn(stColunaDesc);
}
