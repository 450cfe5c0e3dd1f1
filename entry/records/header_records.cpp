// The invoice list, the header of the current invoice and the branch parameters.

#include "contract/layouts.h"
#include "entry/records/field_table.h"
#include "entry/records/records_binding.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/data/display_format.h"
#include "platform/host/context.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

using namespace nfe::data;
using namespace records;
using namespace Cli_dfe99000;

namespace {

// The items of the drop-down cbbFreteConta, in the order of their stored codes.
struct FreightPayer {
    // Stored code, compared as Latin-1 text with the field's value.
    const char* code;
    // UTF-8 label, the text the drop-down shows and the set-text handler expects back.
    const char* text;
};
// Codes are all distinct and so are texts, so the first match in either direction is the only one.
constexpr FreightPayer kFreightPayers[] = {
    {"0", "Emitente"}, {"1", "Destinatário"}, {"2", "Terceiros"}, {"9", "Sem Frete"}};

} // namespace

// Declares the invoice list, the header and the branch parameters from their shared layouts and
// binds their handlers; cdsNotaFiscal's field handlers are bound after its declareFields, when its
// fields exist.
void TLancNFEntradaRecords::declareHeaderRecords() {
    declareFields(cdsRomaneioNF, nfe::contract::layouts::romaneioNF(),
                  {
                      {"NRINSJURNF", "Inscrição"},
                      {"NMRAZSOCFORN", "Razão Social"},
                      {"NRNOTAFISC", "Nº da NF"},
                      {"CDSERIEENTR", "Série"},
                      {"DTEMISSAO", "Data Emissão"},
                      {"DTENTRSAID", "Data Entrada"},
                      {"VRNOTAFISC", "Valor NF", Shown, "#,##0.00"},
                      {"CDFILIAL", nullptr, Hidden},
                      {"NRLANCTONF", nullptr, Hidden},
                      {"CDEMPRESA", nullptr, Hidden},
                      {"CDFILIRECE", nullptr, Hidden},
                      {"IDTPIJURNF", nullptr, Hidden},
                      {"IDSTATUS", nullptr, Hidden},
                      {"IDENTRSAIDOP", nullptr, Hidden},
                      {"IDBLOQUEADO", nullptr, Hidden},
                      {"CDTIPOOPER", nullptr, Hidden},
                      {"NMTIPOOPER", nullptr, Hidden},
                      {"CDFILIEMIT", nullptr, Hidden},
                      {"CDCLIENTE", nullptr, Hidden},
                      {"IDORIGDESTNF", nullptr, Hidden},
                      {"NMRAZSOCCLIE", nullptr, Hidden},
                      {"NMFILIAL", nullptr, Hidden},
                      {"NRLANCESTQ", nullptr, Hidden},
                      {"NMRAZSOCEMPR", nullptr, Hidden},
                      {"IDUTILVENC", nullptr, Hidden},
                      {"IDNFDEVOOL", nullptr, Hidden},
                      {"DSNOTAFISORIGOL", nullptr, Hidden},
                      {"IDDOCREPLIC", nullptr, Hidden},
                      {"IDNFGERADAVIAXML", nullptr, Hidden},
                      {"IDSTATUSMANIF", nullptr, Hidden},
                      {"IDDOCFINANC", nullptr, Hidden},
                  });
    // The same handler runs on open and on every scroll, so the screen follows each change of the
    // current list row.
    cdsRomaneioNF.AfterOpen = bind(this, &R::cdsRomaneioNFAfterOpen);
    cdsRomaneioNF.AfterScroll = bind(this, &R::cdsRomaneioNFAfterOpen);
    // Both launch numbers of a new list row take kNovoCodigo, the value a new header also starts
    // with.
    cdsRomaneioNF.AfterInsert = bind(this, &R::cdsRomaneioNFAfterInsert);
    // The branch column shows the launch number and operation name instead of the branch code.
    cdsRomaneioNF.FieldByName("CDFILIAL").OnGetText = bind(this, &R::cdsRomaneioNFCDFILIALGetText);
    cdsRomaneioNF.FieldByName("NMTIPOOPER").OnGetText =
        bind(this, &R::cdsRomaneioNFNMTIPOOPERGetText);

    // A view without flags is Shown, so the fields below without Hidden stay visible.
    declareFields(cdsNotaFiscal, nfe::contract::layouts::notaFiscal(),
                  {
                      {"CDFILIAL"},
                      {"DTENTRSAID"},
                      {"CDSERIEENTR", "Série"},
                      {"NRLANCTONF", "Nº Lançamento"},
                      {"VRPRODUTOS", nullptr, Hidden, "#,##0.00"},
                      {"IDTPIJURTRAN", nullptr, Hidden},
                      {"CDEMPRESA", nullptr, Hidden},
                      {"VRNOTAFISC", "Valor NF", Shown, "#,##0.00"},
                      {"NRINSJURTRAN", nullptr, Hidden},
                      {"CDINSCESTA", nullptr, Hidden},
                      {"NRPLACAVEIC", nullptr, Hidden},
                      {"DSMODDOCFISC", nullptr, Hidden},
                      {"CDINSCMUNI", nullptr, Hidden},
                      {"SGUFVEIC", nullptr, Hidden},
                      {"DSCDFISOPENF", nullptr, Hidden},
                      {"CDFILIRECE", nullptr, Hidden},
                      {"IDPGTOFRETE", nullptr, Hidden},
                      {"IDDOCCONTAB", nullptr, Hidden},
                      {"IDTPIJURNF", nullptr, Hidden},
                      {"DSQTDEVOLU", nullptr, Hidden},
                      {"IDSTATUS", nullptr, Hidden},
                      {"NRINSJURNF", "Inscrição"},
                      {"DSESPECVOLU", nullptr, Hidden},
                      {"VRPBRUTOVOLU", nullptr, Hidden},
                      {"DSMARCAVOLU", nullptr, Hidden},
                      {"VRPLIQUVOLU", nullptr, Hidden},
                      {"CDFORNECED", nullptr, Hidden},
                      {"DSNUMEVOLU", nullptr, Hidden},
                      {"IDENTRSAIDOP", nullptr, Hidden},
                      {"IDDOCFINANC", nullptr, Hidden},
                      {"IDBLOQUEADO", nullptr, Hidden},
                      {"NRNOTAFISC", "Nº da NF"},
                      {"CDTIPOOPER", nullptr, Hidden},
                      {"IDDOCFISCAL", nullptr, Hidden},
                      {"DTEMISSAO", "Data Emissão", Hidden},
                      {"IDERROS", nullptr, Hidden},
                      {"IDAVISOS", nullptr, Hidden},
                      {"CDMODDOCFISC", nullptr, Hidden},
                      {"IDSISTEMA", nullptr, Hidden},
                      {"CDFILIEMIT", nullptr, Hidden},
                      {"CDCLIENTE", nullptr, Hidden},
                      {"IDORIGDESTNF", nullptr, Hidden},
                      {"CDINTEGRACAO", nullptr, Hidden},
                      {"DTLANCAMENNF", nullptr, Hidden},
                      {"CDALMOXARIFE", "Almoxirifado"},
                      {"CDLOCALESTOQ", "Localização"},
                      {"IDGERAVENC", nullptr, Hidden},
                      {"IDUTILVENC", nullptr, Hidden},
                      {"CDFISOPENTF"},
                      {"IDNOTAIMPAF", nullptr, Fixed},
                      {"DTCOMPFATUR", nullptr, Hidden},
                      {"NRCPFCNPJNF", nullptr, Hidden},
                      {"NRACESSONFE"},
                      {"IDSTATUSNFE"},
                      {"NRNOTAFISCALELE"},
                      {"DSOBSSTATUSNFE"},
                      {"NRPROTOCOLONFE"},
                      {"IDTIPOEMISNFE"},
                      {"IDTPAMBNFE"},
                      {"DTHRPROTOCOLNFE"},
                      {"IDNFGERADAVIAXML"},
                      {"CDCHAVEACESNFPS"},
                      {"HORA"},
                      {"DSCFOPINFUSU"},
                      {"CDCFOPINFUSU"},
                      {"IDSTATUSMANIF", nullptr, Hidden},
                      {"CDFORNECEDREME"},
                      {"IDTPIJURFORREME"},
                      {"NRINSJURFORREME"},
                      {"NRNFREMESSA"},
                  });
    // 44 characters in eleven groups of four; the separators are not stored. Characters 7 to 18
    // hold the issuer's CNPJ body, which may carry letters (alphanumeric CNPJs, July 2026), typed
    // in upper case; its check digits, 19 and 20, are digits.
    cdsNotaFiscal.FieldByName("NRACESSONFE")
        .SetEditMask(QStringLiteral("9999.99>aa.aaaa.aaaa.aa99.9999.9999.9999.9999.9999.9999;0; "));
    // Opening the header opens the state registration of its company.
    cdsNotaFiscal.AfterOpen = bind(this, &R::cdsNotaFiscalAfterOpen);
    cdsNotaFiscal.BeforeEdit = bind(this, &R::cdsNotaFiscalBeforeEdit);
    cdsNotaFiscal.AfterEdit = bind(this, &R::cdsNotaFiscalAfterEdit);
    cdsNotaFiscal.OnNewRecord = bind(this, &R::cdsNotaFiscalNewRecord);
    // Looks up cdsNotaFiscal's fields by name for the bindings below.
    auto field = [this](const char* name) -> TField& {
        return cdsNotaFiscal.FieldByName(QString::fromLatin1(name));
    };
    // Changing the entry date or the invoice value may generate the payables; see payablesPending.
    field("DTENTRSAID").OnChange = bind(this, &R::cdsNotaFiscalDTENTRSAIDChange);
    field("VRNOTAFISC").OnChange = bind(this, &R::cdsNotaFiscalVRNOTAFISCChange);
    // The freight payer is shown and typed as the drop-down's text and stored as its code.
    field("IDPGTOFRETE").OnGetText = bind(this, &R::cdsNotaFiscalIDPGTOFRETEGetText);
    field("IDPGTOFRETE").OnSetText = bind(this, &R::cdsNotaFiscalIDPGTOFRETESetText);
    // The protocol date and time are shown with weekday, short date and seconds.
    field("DTHRPROTOCOLNFE").OnGetText = bind(this, &R::cdsNotaFiscalDTHRPROTOCOLNFEGetText);
    // The user's CFOP description and code fall back to the operation's ones while null.
    field("DSCFOPINFUSU").OnGetText = bind(this, &R::cdsNotaFiscalDSCFOPINFUSUGetText);
    field("CDCFOPINFUSU").OnGetText = bind(this, &R::cdsNotaFiscalCDCFOPINFUSUGetText);
    // The remitter's tax number is shown with the mask of its person type.
    field("NRINSJURFORREME").OnGetText = bind(this, &R::cdsNotaFiscalNRINSJURFORREMEGetText);

    declareFields(cdsParamDFE, nfe::contract::layouts::paramDFE(),
                  {
                      {"IDBLOQCFOPNF"},
                      {"IDUTCODBARRA"},
                      {"IDESTONLINE"},
                      {"IDPERMESTNEG"},
                      {"IDCTRLESTQ"},
                      {"IDLANCDTMEN"},
                      {"NRDIASENTR"},
                      {"IDLANCDTMAI"},
                      {"IDTRATAVENC"},
                      {"VRPETOLEENTR"},
                      {"IDBLOQFORIRR"},
                      {"NRDIASENTRPD"},
                      {"CDFILIAL"},
                      {"DTPROCESSA"},
                      {"NRDIASSAID"},
                      {"NRDIASSAIDPD"},
                      {"NRDIASAJUS"},
                      {"NRDIASAJUSPD"},
                      {"IDCONAUTIRRG"},
                      {"IDBLQESTFMES"},
                      {"NRDIABLOQEST"},
                      {"IDBLOQPRESTO"},
                      {"IDAVNFNREPEN"},
                      {"IDNFOUTRASNF"},
                      {"IDULTIDTVALQ"},
                      {"IDIMPAVLANNF"},
                      {"NRTAMNUMNFUT"},
                      {"NRTAMNUMNFUTS"},
                      {"IDUTILALLONF"},
                      {"CDALMOXARIFE"},
                      {"CDLOCALESTOQ"},
                      {"IDTPLANCDESC"},
                      {"CDFILISUP"},
                      {"IDCONSFORNFJ"},
                      {"IDBLPRCOMEST"},
                      {"IDUTILALMOX"},
                      {"IDUTILLCESTQ"},
                      {"IDUTILLOTE"},
                      {"IDUTCODBARFI"},
                      {"DSPARFILFIS"},
                      {"IDAVNFNOCORR", nullptr, Hidden},
                      {"IDBLOQCMPSAF"},
                      {"IDGERANFDEVO"},
                      {"CDGRUPOFISC"},
                      {"IDPERFORNECO"},
                      {"IDOCINFORNF"},
                      {"IDUTILINTNFF"},
                      {"IDUTILINTNFG"},
                      {"IDUTRELACFORNAF"},
                      {"IDBLOQCMPSAFFIL"},
                      {"NRDIASBLOQDTEMI"},
                      {"NRDIASAVISDTEMI"},
                      {"IDLANCDTMENFIL"},
                      {"NRDIASENTRFIL"},
                      {"NRDIASSAIDFIL"},
                      {"NRDIASAJUSFIL"},
                      {"IDLANCDTMAIFIL"},
                      {"NRDIASENTRPDFIL"},
                      {"NRDIASSAIDPDFIL"},
                      {"NRDIASAJUSPDFIL"},
                      {"IDUTBLOQOPAF"},
                      {"IDSUGMODNF"},
                      {"IDOBRCHAVACES"},
                      {"IDTPIMPNFE"},
                      {"IDPERVISIMPSCRE"},
                      {"IDUTILNFELANCNF"},
                      {"IDBLOQALTPROXML"},
                      {"IDGERNFIGUALXML"},
                      {"IDPELANIMPXML"},
                      {"IDETIQPRODOL"},
                  });
    // After opening, the parameters choose which discount column the items grid shows.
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

// With launch "123" and operation "X" the text is the NLanc caption followed by "123 - X".
void TLancNFEntradaRecords::cdsRomaneioNFCDFILIALGetText(TField& Sender, QString& Text, bool) {
    const TClientDataSet& ds = Sender.DataSet();
    Text = messages::entryText(QStringLiteral("NLanc")) + FieldText(ds, "NRLANCTONF") +
           QStringLiteral(" - ") + FieldText(ds, "NMTIPOOPER");
    // The NF_DevOL suffix is added only when IDNFDEVOOL is "S" and IDSTATUS is "P".
    if (FieldText(ds, "IDNFDEVOOL") == u"S" && FieldText(ds, "IDSTATUS") == u"P")
        Text += messages::entryText(QStringLiteral("NF_DevOL"));
}

// Operation type "10" shows its name with no suffix; otherwise a cancelled status wins over a
// block.
void TLancNFEntradaRecords::cdsRomaneioNFNMTIPOOPERGetText(TField& Sender, QString& Text, bool) {
    const TClientDataSet& ds = Sender.DataSet();
    Text = Sender.AsString();
    if (FieldText(ds, "CDTIPOOPER") == u"10")
        return;
    if (FieldText(ds, "IDSTATUS") == u"C")
        Text += messages::entryText(QStringLiteral("NFCanc"));
    else if (FieldText(ds, "IDBLOQUEADO") == u"S" && FieldText(ds, "IDDOCFINANC") != u"L")
        Text += messages::entryText(QStringLiteral("NFBloq"));
}

// ---- cdsNotaFiscal

void TLancNFEntradaRecords::cdsNotaFiscalAfterOpen(TClientDataSet& DataSet) {
    // FieldText reads empty on an empty header, so the registration is then opened with empty
    // keys.
    host_->OpenInscrEstad(FieldText(DataSet, "CDEMPRESA"), FieldText(DataSet, "CDINSCESTA"));
}

void TLancNFEntradaRecords::cdsNotaFiscalBeforeEdit(TClientDataSet&) {
    // The edit-mode rules decide here whether the header may be altered.
}

void TLancNFEntradaRecords::cdsNotaFiscalAfterEdit(TClientDataSet&) {
    // The edit-mode rules switch the screen into alteration here.
}

void TLancNFEntradaRecords::cdsNotaFiscalNewRecord(TClientDataSet& DataSet) {
    // Writes through put, the same helper the other new-record handlers use.
    auto set = [&DataSet](const char* field, const QVariant& value) { put(DataSet, field, value); };
    set("NRLANCTONF", kNovoCodigo);
    set("IDENTRSAIDOP", QStringLiteral("E"));
    set("IDSTATUS", QStringLiteral("P"));
    // The processing date's time is dropped: entry date and processing day start at midnight.
    const QDateTime processingDay(dtDataProc.date(), QTime(0, 0));
    set("DTENTRSAID", processingDay);
    set("DTCOMPFATUR", QDateTime(QDate::currentDate(), QTime(0, 0)));

    host_->NewHeaderStarted();
    // kNovoCodigo is also kept in rememberedLaunch for the new header.
    rememberedLaunch = kNovoCodigo;
    DataSet.FieldByName(QStringLiteral("NRACESSONFE")).SetTag(0);

    // A branch that has the emission date typed starts it empty, unless the processing date
    // carries a time, which makes the entry date differ from it.
    const bool typedEmission = cdsParamDFE.Active() && !cdsParamDFE.IsEmpty() &&
                               FieldText(cdsParamDFE, "IDOCINFORNF") == u"S";
    // DTENTRSAID was just set to midnight, so it differs from dtDataProc exactly when dtDataProc
    // carries a time; with 10:30 the emission date is filled even on a branch that types it.
    const bool entryDiffers =
        DataSet.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime() != dtDataProc;
    set("DTEMISSAO", !typedEmission || entryDiffers ? QVariant(processingDay) : QVariant());

    set("CDFILIRECE", host_->BranchBoxText());
    set("CDFILIAL", host::FiliProc());
    set("IDSISTEMA", QStringLiteral("DFE"));

    // The last operation type is reused only for imports or when the host's NFeKeyFlag is set;
    // otherwise "01" is used.
    const QString operType =
        boImportaAF || boNFImpNFe || host_->NFeKeyFlag() ? lastOperType : QStringLiteral("01");
    // When OpenTipoOperac finds the type, its code and origin are written; when it does not, focus
    // goes to the operation field for the user to type one.
    if (const auto origin = host_->OpenTipoOperac(operType)) {
        set("CDTIPOOPER", operType);
        set("IDORIGDESTNF", *origin);
    } else {
        host_->FocusControl(QStringLiteral("dbeCdTipoOper"));
    }
    set("IDORIGDESTNF", host_->OpenTipoOperac(operType).value_or(QString()));

    // CDTIPOOPER stays empty when the type was not found, and lastOperType then becomes "00".
    const QString chosen = FieldText(DataSet, "CDTIPOOPER");
    lastOperType = chosen.isEmpty() ? QStringLiteral("00") : chosen;
    // Related documents remembered for the previous invoice are forgotten.
    stlItemNF.clear();

    // Outside an NF-e import the four electronic-invoice fields start with fixed defaults; during
    // an import they are left unset here.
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
    // Requires the header in edit, boAlteraNF set, and the payables neither inserting nor holding
    // a row, so one existing instalment stops regeneration.
    const bool editing = header.Editing();
    return editing && boAlteraNF && payables.State() != dsInsert && payables.IsEmpty();
}
} // namespace

void TLancNFEntradaRecords::cdsNotaFiscalDTENTRSAIDChange(TField&) {
    // A date change regenerates only while cdsTrabImposNFTot is open; a value change does not need
    // it.
    if (payablesPending(cdsNotaFiscal, cdsContaPagar) && cdsTrabImposNFTot.Active())
        host_->GravaVencimento();
}

void TLancNFEntradaRecords::cdsNotaFiscalVRNOTAFISCChange(TField&) {
    if (payablesPending(cdsNotaFiscal, cdsContaPagar))
        host_->GravaVencimento();
}

void TLancNFEntradaRecords::cdsNotaFiscalIDPGTOFRETEGetText(TField& Sender, QString& Text, bool) {
    // Cleared first, so a code outside kFreightPayers reads blank.
    Text.clear();
    const QString code = Sender.AsString();
    for (const FreightPayer& p : kFreightPayers)
        if (code == QLatin1String(p.code))
            Text = QString::fromUtf8(p.text);
}

void TLancNFEntradaRecords::cdsNotaFiscalIDPGTOFRETESetText(TField& Sender, const QString& Text) {
    // Empty text clears the field, and a matching text stores its code.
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
    // A null protocol time reads empty rather than a formatted zero date.
    Text = Sender.IsNull()
               ? QString()
               : FormatDateTime(QStringLiteral("ddd ddddd hh:nn:ss"), Sender.AsDateTime());
}

void TLancNFEntradaRecords::cdsNotaFiscalDSCFOPINFUSUGetText(TField& Sender, QString& Text, bool) {
    // While the user's description is null the operation's description DSCDFISOPENF is shown.
    Text = Sender.IsNull() ? FieldText(Sender.DataSet(), "DSCDFISOPENF") : Sender.AsString();
}

void TLancNFEntradaRecords::cdsNotaFiscalCDCFOPINFUSUGetText(TField& Sender, QString& Text, bool) {
    // While the user's code is null the operation's code CDFISOPENTF is shown.
    Text = Sender.IsNull() ? FieldText(Sender.DataSet(), "CDFISOPENTF") : Sender.AsString();
}

void TLancNFEntradaRecords::cdsNotaFiscalNRINSJURFORREMEGetText(TField& Sender, QString& Text,
                                                                bool) {
    Text = Sender.AsString();
    // Empty values and the value in dbeForneNFRemessa while it has focus are shown raw, so the
    // editor works on unmasked text.
    if (Text.isEmpty() || focused(QStringLiteral("dbeForneNFRemessa")))
        return;
    // IDTPIJURFORREME picks the picture through host::PictPess, and the stored digits are masked
    // with it.
    Text =
        host::FormatMaskText(host::PictPess(FieldText(Sender.DataSet(), "IDTPIJURFORREME")), Text);
}

// ---- cdsParamDFE

void TLancNFEntradaRecords::cdsParamDFEAfterOpen(TClientDataSet& DataSet) {
    // Percent is chosen only when there is a parameter row whose IDTPLANCDESC is "P"; empty
    // parameters keep VRDESCITEM.
    const bool percent = !DataSet.IsEmpty() && FieldText(DataSet, "IDTPLANCDESC") == u"P";
    stColunaDesc = percent ? QStringLiteral("VRDESPERITEM") : QStringLiteral("VRDESCITEM");
    // stColunaDesc is kept so the rest of the screen reads the discount from the column being
    // shown.
    host_->ShowDiscountColumn(stColunaDesc);
}
