// Marking the AFs of the list and confirming the import: the company's state registration, the
// pilot mix, the fiscal group, the next product code and ConfirmaAF with its answer.

#include "contract/methods.h"
#include "entry/af_import/entry_link.h"
#include "imports/importa_af/importa_af.h"
#include "imports/importa_af/importa_af_support.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/business/products.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"
#include "platform/host/text_utils.h"
#include "platform/rpc/check_result.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace importa_af;
namespace nf = nfe::contract::nf;
using nfe::data::TClientDataSet;

namespace {

// Reads a field of the current row as trimmed text, so a padded code compares equal to the same
// code without its trailing spaces.
QString textOf(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// The eight answers of ConfirmaAF that are the clerk's to resolve, in the order they are read.
const char* const kResults[] = {"Almox_Cad", "Local_Cad",  "AF_Inf",       "Nota_Import",
                                "Forn_Ina",  "Permi_Forn", "DescLote_Inf", "Empr_Rel"};

} // namespace

// ---- marking

void TfrmImportaAF::MarcaAF() {
    // Works on the list ListaAtual returns; a closed or empty list leaves every mark as it is,
    // with no message.
    TClientDataSet& list = ListaAtual();
    if (!list.Active() || list.IsEmpty())
        return;
    const QString before = textOf(list, "IDCHECK");
    // Any value other than "C" counts as unmarked, so the toggle marks a "U" or blank row and
    // unmarks a "C" one.
    const bool marking = before != u"C";
    if (marking) {
        const QString supplier = textOf(list, "CDFORNECED");
        // The first mark fixes the supplier. With rows of supplier "10" marked, a row of supplier
        // "20" is refused here, before Edit, so the refused row keeps its state.
        if (inMarcados_ > 0 && !fornecedorMarcado_.isEmpty() && supplier != fornecedorMarcado_)
            host::MensErro(msg("Forn_Dif"));
        if (NFMode()) {
            // An invoice is keyed by number and series joined by "|": number 123 in series 1 gives
            // "123|1", so the same number in another series counts as another invoice.
            const QString invoice = textOf(list, "NRNOTAFISC") + u'|' + textOf(list, "CDSERIEENTR");
            if (inMarcados_ > 0 && !numeroNFMarcado_.isEmpty() && invoice != numeroNFMarcado_)
                host::MensErro(msg("NumeroNF_Dif"));
            numeroNFMarcado_ = invoice;
        }
        fornecedorMarcado_ = supplier;
    }
    list.Edit();
    list.FieldByName(kCheck).SetValue(marking ? QStringLiteral("C") : QStringLiteral("U"));
    list.Post();
    // The value read before the edit lets markPosted tell a real change from a rewrite.
    markPosted(list, before);
}

void TfrmImportaAF::markPosted(TClientDataSet& list, const QString& before) {
    const QString now = textOf(list, "IDCHECK");
    // Only real changes move the count: "U" to "C" adds one, "C" to "U" takes one away.
    if (before != u"C" && now == u"C")
        ++inMarcados_;
    else if (before == u"C" && now != u"C")
        --inMarcados_;
    sbtConfirmar->setEnabled(inMarcados_ >= 1);
    // At zero or below, the count is clamped to zero and the remembered supplier and invoice are
    // forgotten, so the next mark may start with any supplier.
    if (inMarcados_ <= 0) {
        inMarcados_ = 0;
        fornecedorMarcado_.clear();
        numeroNFMarcado_.clear();
    }
}

void TfrmImportaAF::MarcaTodos() {
    TClientDataSet& list = ListaAtual();
    if (!list.Active() || list.IsEmpty())
        return;
    // Marking everything is only safe when the filter already narrowed the list to one supplier.
    if (CodigoFornecedor().isEmpty() && medNumeroAF->text().trimmed().isEmpty())
        host::MensErro(msg("Forn_Dif"));
    // The current row decides the direction: if it is marked, every row is unmarked; otherwise
    // every row is marked.
    const QString target =
        textOf(list, "IDCHECK") == u"C" ? QStringLiteral("U") : QStringLiteral("C");
    // The walk moves the cursor, so the clerk's row is saved here and made current again at the
    // end.
    const int at = list.RecNo();
    for (list.First(); !list.Eof(); list.Next()) {
        const QString before = textOf(list, "IDCHECK");
        // In NF mode, once a row is marked, only rows of that invoice get the mark. With nothing
        // marked and rows "1|1", "2|1", "1|1", the first row is marked and fixes "1|1", the second
        // is skipped and the third is marked.
        if (target == u"C" && NFMode() && inMarcados_ > 0 &&
            textOf(list, "NRNOTAFISC") + u'|' + textOf(list, "CDSERIEENTR") != numeroNFMarcado_)
            continue; // rows of another invoice stay unmarked
        list.Edit();
        list.FieldByName(kCheck).SetValue(target);
        list.Post();
        // Each row marked here records its supplier and invoice, which the rows after it are then
        // compared against.
        if (target == u"C") {
            fornecedorMarcado_ = textOf(list, "CDFORNECED");
            numeroNFMarcado_ = textOf(list, "NRNOTAFISC") + u'|' + textOf(list, "CDSERIEENTR");
        }
        markPosted(list, before);
    }
    list.SetRecNo(at);
}

// ---- confirming

void TfrmImportaAF::sbtConfirmaClick() {
    // The checks run before anything is sent to the server; each refusal aborts the confirmation
    // and leaves the screen as typed.
    Vd_Filial(true);
    Vd_TipoOper(true);
    qryParamGeral.Close();
    qryParamGeral.Open();
    const QString general =
        qryParamGeral.IsEmpty()
            ? QString()
            : qryParamGeral.FieldByName(QStringLiteral("DSPARGERFIS")).AsString();
    const bool byDelivery = !medNrEntrega->text().trimmed().isEmpty();
    // When the first character of the general fiscal parameter is "S", a supplier must be named,
    // unless a delivery number decides the AFs.
    if (general.left(1) == u"S" && !byDelivery)
        Vd_Forne();
    else
        Vd_Fornecedor();
    const QString type = medCdTipoOper->text().trimmed();
    entry_af::SetImportOperType(type);

    TClientDataSet& list = ListaAtual();
    if (!list.Active() || list.IsEmpty())
        host::MensErro(msg("AF_Selecionada"));
    const QString branch = host::Ajusta(medCdFilial->text().trimmed(), 4);

    // The marked rows of the list shown: company, pilot mix and supplier of the first one.
    QString company, supplier;
    bool pilot = false, nonPilot = false;
    const int at = list.RecNo();
    // From the first marked row come the company and supplier; every marked row sets either the
    // pilot flag or the non-pilot flag.
    for (list.First(); !list.Eof(); list.Next()) {
        if (textOf(list, "IDCHECK") != u"C")
            continue;
        if (company.isEmpty()) {
            company = textOf(list, "CDEMPRESA");
            supplier = textOf(list, "CDFORNECED");
        }
        (textOf(list, "IDAFDESTALMOXPIL") == u"S" ? pilot : nonPilot) = true;
    }
    list.SetRecNo(at);
    // An empty company means no row carries the mark "C".
    if (company.isEmpty())
        host::MensErro(msg("AF_Selecionada"));

    // A company that receives under more than one registration at the branch picks one.
    openLookup(qryEmprRelacFili, {{"P_CDFILIAL", branch}, {"P_CDEMPRESA", company}});
    int registrations = 0;
    for (qryEmprRelacFili.First(); !qryEmprRelacFili.Eof(); qryEmprRelacFili.Next())
        ++registrations;
    QString registration;
    // The choice is asked for only with two or more registrations. Cancelling it closes the screen
    // with reject() and aborts.
    if (registrations > 1) {
        if (!Cli_dfe99250::CriaInscEsta(true)) {
            reject();
            throw host::EAbort();
        }
        registration = entry_af::ChosenRegistration();
    }
    // Marked AFs that mix pilot and non-pilot warehouse destinations are refused.
    if (pilot && nonPilot)
        host::MensErro(msg("div_Piloto"));

    QString group =
        host::Consulta_GrupoFiscal(QStringLiteral("F"), supplier, branch, QStringLiteral("E"), type,
                                   entry_af::entryParam("CDGRUPOFISC"));

    nfe::rpc::Value answer;
    const QString ordering =
        cbbOdrena->currentIndex() == 1 ? QStringLiteral("1") : QStringLiteral("0");
    // The next product code is fetched only while stProxCodProd_ is empty or still holds its
    // initial "NOVOCODIGO", so a code obtained once is reused by later attempts.
    frame_.callWithRetry(
        netLancNFEntrada_, msg("Verific_AF"),
        [&] {
            if (stProxCodProd_.isEmpty() || stProxCodProd_ == u"NOVOCODIGO") {
                const nfe::rpc::Value next =
                    netLancNFEntrada_.AppServer(nf::GetProxCodProd, {branch});
                // The GetProxCodProd answer counts only when it is an array of at least two
                // elements; its second element is the code.
                if (next.type() == nfe::rpc::ValueType::Array && next.toArray().size() > 1)
                    stProxCodProd_ = next.toArray().at(1).toString();
            }
            // Copied inside the call so each run starts from the registration the clerk chose.
            QString chosen = registration;
            // NF mode sends the data of cdsAFNota with an empty value in place of cdsAutoForne;
            // the other mode sends cdsAutoForne and the empty value first.
            answer = netLancNFEntrada_.AppServer(
                nf::ConfirmaAF,
                {branch, CodigoFornecedor(), medNrEntrega->text().trimmed(), host::FiliProc(),
                 QStringLiteral("NOVOCODIGO"), QDateTime(host::DataProc(branch), QTime(0, 0)),
                 NFMode() ? nfe::rpc::Value(cdsAFNota.Data()) : nfe::rpc::Value(),
                 NFMode() ? nfe::rpc::Value() : nfe::rpc::Value(cdsAutoForne.Data()), type,
                 host::Ref(group), ordering, host::Ref(stProxCodProd_), host::Ref(chosen)});
        },
        this);
    // The answer is read by index further down, up to element 12, so anything shorter than 20
    // elements or not an array is refused.
    if (answer.type() != nfe::rpc::ValueType::Array || answer.toArray().size() < 20)
        host::MensErro(QStringLiteral("Resposta inesperada do servidor à confirmação da AF."));
    QList<nfe::rpc::Value> elements = answer.toArray();
    const QString result =
        elements[0].type() == nfe::rpc::ValueType::String ? elements[0].toString() : QString();
    // Each of the eight codes in kResults, met in element 0, shows its own catalogue text and
    // aborts.
    for (const char* key : kResults)
        if (result == QLatin1String(key))
            host::MensErro(msg(key));
    if (!elements[1].toString().isEmpty())
        host::CheckResultServ(elements[0]);
    // A blank element 11 is filled with the tax id and name of the supplier found by the filter,
    // but only when that lookup is open and has a row.
    if (elements[11].toString().trimmed().isEmpty() && qryFornecedor.Active() &&
        !qryFornecedor.IsEmpty()) {
        elements[11] = qryFornecedor.FieldByName(QStringLiteral("NRINSJURFORN")).AsString();
        elements[12] = qryFornecedor.FieldByName(QStringLiteral("NMRAZSOCFORN")).AsString();
    }
    // The entry screen reads the answer from here; boConfirma is set only after every check above
    // has passed.
    Cli_dfe99200::astLancamento = QVariant::fromValue(nfe::rpc::Value(elements));
    Cli_dfe99200::boConfirma = true;
}

void TfrmImportaAF::sbtCancelarClick() {
    // Cancelling passes the typed operation type, trimmed, to the entry screen's abandon step.
    entry_af::AbandonImport(medCdTipoOper->text().trimmed());
}
