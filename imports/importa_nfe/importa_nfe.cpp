/*
 * Builds and runs the NF-e import dialog: an operation-type row above a two-page stack, with page
 * 0 for the access key and page 1 for supplier tax id, series and number. FormCreate picks the
 * page from the IDTPIMPNFE entry parameter and resets the boxes, and focus-out filtering validates
 * the operation type and supplier as the clerk leaves them. Vd_TipoOper, Vd_ChAcesso and
 * Vd_Fornecedor report problems through refuse, which shows the message and throws EAbort, so a
 * caller stops at the first failure. sbtConfirmaClick runs the checks in order and resolves the
 * key. Unless manual entry was chosen, it calls GetInfoImpXML through frame_, then leaves the
 * answer in Cli_dfe99220::astLancNFE and sets boConfirma.
 */
#include "imports/importa_nfe/importa_nfe.h"

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/af_import/af_work.h"
#include "entry/af_import/entry_link.h"
#include "entry/layout_widgets.h"
#include "entry/nfe_import/entry_link.h"
#include "messages/catalog.h"
#include "package/lookup_db.h"
#include "package/module_vars.h"
#include "platform/fiscal/access_key.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/host/screens/form_fields.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"
#include "platform/rpc/check_result.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nf = nfe::contract::nf;
namespace layouts = nfe::contract::layouts;

namespace {

// Catalogue text from the screen's own TfrmImportaNFe section; entryMsg2 below reads the entry
// texts' msgPadrao2 section instead.
QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmImportaNFe"), QStringLiteral("msgPadrao"))
        .Msg(QLatin1String(key));
}

QString entryMsg2(const char* key) {
    return messages::entryText(QLatin1String(key), QStringLiteral("msgPadrao2"));
}

// Returns empty text instead of reading a field when the dataset is closed or has no rows, so
// callers can compare the result with "S" without checking state first.
QString trimmed(const nfe::data::TClientDataSet& ds, const char* field) {
    return ds.Active() && !ds.IsEmpty() ? ds.FieldByName(QLatin1String(field)).AsString().trimmed()
                                        : QString();
}

// Closing before binding makes the reopen run with the new values even when the query was already
// open; the query is pointed at the lookup database each time and every parameter is bound by name
// as a string.
void openQuery(nfe::db::TADOIBQuery& q,
               std::initializer_list<std::pair<const char*, QString>> values) {
    q.Close();
    q.SetDatabase(nfe::package::lookupDb());
    for (const auto& [name, value] : values)
        q.ParamByName(QLatin1String(name)).AsString = value;
    q.Open();
}

// Empty text counts as not all digits, so an empty number makes ChavePorNumero return no key and
// an empty series falls to plain text comparison there.
bool allDigits(const QString& text) {
    for (QChar c : text)
        if (!c.isDigit())
            return false;
    return !text.isEmpty();
}

} // namespace

// Declares the client datasets' layouts before any load fills them and builds the widgets into
// panCorpo. It then installs this form as focus filter on the operation-type and supplier boxes
// and sets the three lookup SQLs. FormCreate is called only at the end, because it needs every box
// to exist.
TfrmImportaNFe::TfrmImportaNFe(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmImportaNFe"));
    setWindowTitle(QStringLiteral("Importação Nota Fiscal Eletrônica"));
    entry_af::bindToEntryModule(netLancNFEntrada_);
    entry_af::declareLayout(cdsVdCAcesso,
                            {{QStringLiteral("CDFILIAL"), nfe::data::ftString, 4},
                             {QStringLiteral("NRLANCTONF"), nfe::data::ftString, 10}});
    entry_af::declareLayout(cdsChAcesso, layouts::chAcesso());
    entry_af::declareLayout(cdsVd_Lote, layouts::vdLote());

    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    auto* typeRow = new QWidget(panCorpo);
    host::FormFields typeForm(typeRow);
    medCdTipoOper = entry_layout::InputBox(typeRow, "medCdTipoOper", 3);
    medCdTipoOper->setMaxLength(2);
    edtNmTipoOper = entry_layout::InputBox(typeRow, "edtNmTipoOper", 30);
    edtNmTipoOper->setReadOnly(true);
    edtNmTipoOper->setFocusPolicy(Qt::NoFocus);
    lblTipoOper = typeForm.add(QStringLiteral("&Tipo Operação:"),
                               entry_layout::Strip(typeRow, {medCdTipoOper, edtNmTipoOper}, true));
    typeForm.finish();
    column->addWidget(typeRow);

    ntbPaginas = new QStackedWidget(panCorpo);
    ntbPaginas->setObjectName(QStringLiteral("ntbPaginas"));
    auto* keyPage = new QWidget(ntbPaginas);
    keyPage->setObjectName(QStringLiteral("Chave_Acesso"));
    host::FormFields keyForm(keyPage);
    medChAcesso = entry_layout::InputBox(keyPage, "medChAcesso", 56);
    // Eleven groups of four digits give the 44 characters Vd_ChAcesso requires once ChaveDigitada
    // strips the points; unfilled places show as "_".
    medChAcesso->setInputMask(
        QStringLiteral("0000.0000.0000.0000.0000.0000.0000.0000.0000.0000.0000;_"));
    keyForm.add(QStringLiteral("&Chave de Acesso:"), medChAcesso);
    keyForm.finish();
    ntbPaginas->addWidget(keyPage);

    auto* supplierPage = new QWidget(ntbPaginas);
    supplierPage->setObjectName(QStringLiteral("Fornecedor"));
    host::FormFields supplierForm(supplierPage);
    medFornecedor = entry_layout::InputBox(supplierPage, "medFornecedor", 20);
    edtNmFornecedor = entry_layout::InputBox(supplierPage, "edtNmFornecedor", 40);
    edtNmFornecedor->setReadOnly(true);
    edtNmFornecedor->setFocusPolicy(Qt::NoFocus);
    supplierForm.add(QStringLiteral("&Fornecedor:"),
                     entry_layout::Strip(supplierPage, {medFornecedor, edtNmFornecedor}, true));
    supplierForm.nextRow();
    edtSerie = entry_layout::InputBox(supplierPage, "edtSerie", 5);
    edtSerie->setMaxLength(3);
    supplierForm.add(QStringLiteral("&Série:"), edtSerie);
    supplierForm.nextRow();
    medNumero = entry_layout::InputBox(supplierPage, "medNumero", 20);
    // Twenty digit places; ChavePorNumero converts the typed number to an integer, so leading
    // zeros typed here do not change the lookup.
    medNumero->setInputMask(QStringLiteral("99999999999999999999;_"));
    supplierForm.add(QStringLiteral("&Número:"), medNumero);
    supplierForm.finish();
    ntbPaginas->addWidget(supplierPage);
    column->addWidget(ntbPaginas);

    // Only these two boxes validate on leaving; the key, series and number are checked only on
    // confirmation.
    for (QWidget* box : {medCdTipoOper, medFornecedor})
        box->installEventFilter(this);

    qryTipoOper.SetSQL(QStringLiteral(
        "SELECT CDTIPOOPER, NMTIPOOPER FROM TIPOOPERAC WHERE IDENTRSAIDOP = 'E' AND IDORIGDESTOP = "
        "'F' AND IDUTILOPER <> 'N' AND IDEXIGEAF = 'N' AND CDTIPOOPER = :P_CDTIPOOPER"));
    qryFornecedor.SetSQL(QStringLiteral(
        "SELECT IDTPIJURFORN, NRINSJURFORN, NMRAZSOCFORN, CDFORNECED, IDBLOQCMPSAFFOR FROM "
        "FORNECEDOR WHERE NRINSJURFORN = :P_NRINSJURFORN"));
    // The held documents of a supplier with that number at the branch; the series is compared
    // as the document writes it, without leading zeros.
    qryNotaNFe.SetSQL(QStringLiteral(
        "SELECT NRACESSONFE, CDSERIEENTR, DTEMISSAO FROM NOTANFE WHERE NRINSJURNF = "
        ":P_NRINSJURNF AND NRNOTAFISC = :P_NRNOTAFISC AND CDFILIRECE = :P_CDFILIAL ORDER BY "
        "NRACESSONFE"));
    FormCreate();
}

TfrmImportaNFe::~TfrmImportaNFe() = default;

bool TfrmImportaNFe::KeyPage() const {
    return ntbPaginas->currentIndex() == 0;
}

void TfrmImportaNFe::FormCreate() {
    // IDTPIMPNFE "C" selects the access-key page (index 0); any other value selects the supplier
    // page, and the fixed height follows the chosen page.
    const bool byKey = entry_nfe::entryParam("IDTPIMPNFE") == u"C";
    ntbPaginas->setCurrentIndex(byKey ? 0 : 1);
    setFixedHeight(byKey ? 108 + 60 : 147 + 60);
    medChAcesso->clear();
    medFornecedor->clear();
    edtNmFornecedor->clear();
    edtSerie->clear();
    medNumero->clear();
    // A fixed operation type from the entry module is shown with its row disabled; without one the
    // box starts at "01" and stays editable.
    const QString fixed = entry_nfe::fixedOperType();
    medCdTipoOper->setText(fixed.isEmpty() ? QStringLiteral("01") : fixed);
    for (QWidget* w : {static_cast<QWidget*>(medCdTipoOper), static_cast<QWidget*>(edtNmTipoOper),
                       static_cast<QWidget*>(lblTipoOper)})
        if (w)
            w->setEnabled(fixed.isEmpty());
    edtNmTipoOper->clear();
    // Run with required false, so an empty box just leaves the name blank, while an unknown code
    // still refuses.
    host::guard([this] { Vd_TipoOper(false); });
    (byKey ? medChAcesso : medFornecedor)->setFocus(Qt::OtherFocusReason);
}

// displayText shows unfilled mask places as "_". Turning them into blanks and cutting the trailing
// ones makes a key typed only partway come back shorter than 44, for example 43 characters for 43
// digits. A gap in the middle stays as a blank, which Vd_ChAcesso rejects.
QString TfrmImportaNFe::ChaveDigitada() const {
    QString key = medChAcesso->displayText();
    key.remove(QLatin1Char('.'));
    key.replace(QLatin1Char('_'), QLatin1Char(' '));
    while (key.endsWith(QLatin1Char(' ')))
        key.chop(1);
    return key;
}

// Focus moves only to an enabled box, since a disabled one (a fixed operation type) cannot take
// it; the throw unwinds the whole confirm or exit handler.
void TfrmImportaNFe::refuse(QWidget* box, const QString& text) {
    if (box->isEnabled())
        box->setFocus(Qt::OtherFocusReason);
    host::MensErro(text);
    throw host::EAbort();
}

// Runs method on netLancNFEntrada_ through frame_ and hands the returned packet to target, one of
// the member datasets, through SetData.
void TfrmImportaNFe::load(const QString& method, const QList<host::Param>& params,
                          nfe::data::TClientDataSet& target) {
    frame_.load(
        netLancNFEntrada_, QString(), method, params,
        [&target](const nfe::data::DataPacket& p) { target.SetData(p); }, this);
}

void TfrmImportaNFe::Vd_TipoOper(bool required) {
    const QString typed = medCdTipoOper->text().trimmed();
    edtNmTipoOper->clear();
    if (typed.isEmpty()) {
        if (required)
            refuse(medCdTipoOper, msg("tipoOper_Inf"));
        return;
    }
    // The code adjusted to two places by host::Ajusta is written back into the box before the
    // lookup, so the box shows exactly the code that was looked up.
    const QString code = host::Ajusta(typed, 2);
    medCdTipoOper->setText(code);
    openQuery(qryTipoOper, {{"P_CDTIPOOPER", code}});
    if (qryTipoOper.IsEmpty())
        refuse(medCdTipoOper, msg("NTipoOper_Cad"));
    // Reached only with a row, since refuse throws on an empty result.
    edtNmTipoOper->setText(qryTipoOper.FieldByName(QStringLiteral("NMTIPOOPER")).AsString());
}

void TfrmImportaNFe::Vd_ChAcesso(bool required) {
    // Any earlier manual-entry choice is dropped first, so only this key's outcome decides whether
    // confirmation skips the server fetch.
    entry_nfe::ClearManualEntry();
    const QString key = ChaveDigitada();
    if (key.trimmed().isEmpty()) {
        if (required)
            refuse(medChAcesso, msg("Ch_Inf"));
        return;
    }
    // Length is checked before content: 43 digits give Chave_Menor, while 44 characters with a
    // blank or a failing check digit give Chave_Inv.
    if (key.size() != 44)
        refuse(medChAcesso, entryMsg2("Chave_Menor"));
    if (key.contains(QLatin1Char(' ')) || !host::Verifica_DigitoVerificadorNFe(key))
        refuse(medChAcesso, msg("Chave_Inv"));
    // Any row returned by getVdCAcesso for the key refuses it with Chave_Cad; the second parameter
    // passed is a single blank.
    load(nf::getVdCAcesso, {key, QStringLiteral(" ")}, cdsVdCAcesso);
    if (cdsVdCAcesso.RecordCount() > 0)
        refuse(medChAcesso, entryMsg2("Chave_Cad"));
    // The key must then be held for the entry branch. When it is not, a branch with IDPELANIMPXML
    // "S" may let the clerk choose manual entry, and the method returns without refusing whatever
    // the answer. Otherwise Ch_NCad refuses.
    load(nf::GetVdNrAcessoNFE, {key, entry_nfe::entryBranch()}, cdsChAcesso);
    if (cdsChAcesso.IsEmpty()) {
        if (entry_nfe::entryParam("IDPELANIMPXML") == u"S") {
            if (host::MessageDlg(msg("lan_Manu"), host::MsgDlgType::Confirmation,
                                 host::mbYes | host::mbNo) == host::mrYes)
                entry_nfe::SetManualEntry();
            return;
        }
        refuse(medChAcesso, msg("Ch_NCad"));
    }
    // A key already imported is refused, with the %s in ch_JaUtil replaced by the row's
    // CDFILIRECE.
    if (trimmed(cdsChAcesso, "IDIMPORTADA") == u"S")
        refuse(medChAcesso,
               msg("ch_JaUtil").replace(QStringLiteral("%s"), trimmed(cdsChAcesso, "CDFILIRECE")));
}

void TfrmImportaNFe::Vd_Fornecedor() {
    const QString taxId = host::Ajusta_Inscricao(medFornecedor->text());
    edtNmFornecedor->clear();
    if (taxId.isEmpty())
        refuse(medFornecedor, msg("Fornecedor_Inf"));
    // qryFornecedor is left open on the found supplier, and ChavePorNumero reads its NRINSJURFORN,
    // so Vd_Fornecedor must run before that lookup.
    openQuery(qryFornecedor, {{"P_NRINSJURFORN", taxId}});
    if (qryFornecedor.IsEmpty())
        refuse(medFornecedor, msg("NFornecedor_Cad"));
    edtNmFornecedor->setText(qryFornecedor.FieldByName(QStringLiteral("NMRAZSOCFORN")).AsString());
    // A supplier with IDBLOQCMPSAFFOR "S" is refused only for operation type "01", and only while
    // Cli_dfe99000::boImportaAF is false.
    if (qryFornecedor.FieldByName(QStringLiteral("IDBLOQCMPSAFFOR")).AsString() == u"S" &&
        !Cli_dfe99000::boImportaAF && medCdTipoOper->text().trimmed() == u"01")
        refuse(medFornecedor, msg("obrigaAF"));
}

// Checks the branch's batch settings: IDUTILALMOX "S" needs a CDALMOXARIFE and IDUTILLCESTQ "S"
// needs a CDLOCALESTOQ. The dataset loaded here also supplies IDUTILLOTE for the answer in
// sbtConfirmaClick.
void TfrmImportaNFe::vd_Lote() {
    load(nf::GetVdLote, {entry_nfe::entryBranch()}, cdsVd_Lote);
    if (trimmed(cdsVd_Lote, "IDUTILALMOX") == u"S" && trimmed(cdsVd_Lote, "CDALMOXARIFE").isEmpty())
        host::MensErro(msg("Almox_Cad"));
    if (trimmed(cdsVd_Lote, "IDUTILLCESTQ") == u"S" &&
        trimmed(cdsVd_Lote, "CDLOCALESTOQ").isEmpty())
        host::MensErro(msg("Local_Cad"));
}

// The number is turned into an integer and adjusted to nine places by Ajusta, so "000123" and
// "123" query the same NRNOTAFISC. Rows come ordered by key, and the first row whose series
// matches wins. When both series are all digits they compare as integers, so "001" matches "1";
// otherwise they must be equal text.
QString TfrmImportaNFe::ChavePorNumero() {
    const QString number = medNumero->text().trimmed();
    const QString series = edtSerie->text().trimmed();
    if (!allDigits(number))
        return QString();
    openQuery(qryNotaNFe,
              {{"P_NRINSJURNF",
                qryFornecedor.FieldByName(QStringLiteral("NRINSJURFORN")).AsString().trimmed()},
               {"P_NRNOTAFISC", host::Ajusta(QString::number(number.toLongLong()), 9)},
               {"P_CDFILIAL", entry_nfe::entryBranch()}});
    for (qryNotaNFe.First(); !qryNotaNFe.Eof(); qryNotaNFe.Next()) {
        const QString held =
            qryNotaNFe.FieldByName(QStringLiteral("CDSERIEENTR")).AsString().trimmed();
        if (allDigits(held) && allDigits(series) ? held.toInt() == series.toInt() : held == series)
            return qryNotaNFe.FieldByName(QStringLiteral("NRACESSONFE")).AsString().trimmed();
    }
    return QString();
}

void TfrmImportaNFe::sbtConfirmaClick() {
    Vd_TipoOper(true);
    QString key;
    // The key page takes the key from the box; the supplier page validates supplier, series and
    // number and then finds the key among the held documents.
    if (KeyPage()) {
        Vd_ChAcesso(true);
        key = ChaveDigitada();
    } else {
        Vd_Fornecedor();
        if (edtSerie->text().trimmed().isEmpty())
            refuse(edtSerie, msg("Serie_Inf"));
        if (medNumero->text().trimmed().isEmpty())
            refuse(medNumero, msg("Numero_Inf"));
        // The document is looked up by what was typed, never taken from an earlier answer.
        key = ChavePorNumero();
        if (key.isEmpty())
            refuse(medNumero, msg("NF_Invalida"));
    }
    vd_Lote();
    entry_nfe::SetImportOperType(medCdTipoOper->text().trimmed());

    nfe::rpc::Value answer;
    // With manual entry chosen in Vd_ChAcesso the server is not asked, so answer stays empty and
    // elements becomes an empty list.
    const bool manual = entry_nfe::ManualEntry();
    if (!manual) {
        frame_.callWithRetry(
            netLancNFEntrada_, msg("Verif_NFe"),
            [&] { answer = netLancNFEntrada_.AppServer(nf::GetInfoImpXML, {key}); }, this);
    }
    QList<nfe::rpc::Value> elements =
        answer.type() == nfe::rpc::ValueType::Array ? answer.toArray() : QList<nfe::rpc::Value>();
    bool found = false;
    // The elements are used only when there are at least six. The header's rows decide found, and
    // the sixth element is overwritten with the branch's IDUTILLOTE before the list is stored.
    if (elements.size() >= 6) {
        // The answer is checked like every other: a header that is no packet is an error.
        const nfe::data::DataPacket header = host::CheckResultServ(elements[0]);
        found = !header.rows.isEmpty();
        elements[5] = nfe::rpc::Value(trimmed(cdsVd_Lote, "IDUTILLOTE"));
    }
    // Without a header row and without manual entry the document counts as not found; the refusal
    // goes to the box of whichever page is shown.
    if (!found && !manual)
        refuse(KeyPage() ? medChAcesso : medNumero, msg("NF_Invalida"));
    // Manual entry stores an empty QVariant in place of the answer list.
    Cli_dfe99220::astLancNFE = manual ? QVariant() : QVariant::fromValue(nfe::rpc::Value(elements));
    QDateTime issued;
    if (found) {
        nfe::data::TClientDataSet header;
        // The header packet is read into a local dataset only to take DTEMISSAO as the issue time
        // handed to StoreChoice.
        header.SetData(elements[0].toPacket());
        issued = header.FieldByName(QStringLiteral("DTEMISSAO")).AsDateTime();
    }
    // Only the key page passes the key on; the supplier page passes empty text.
    entry_nfe::StoreChoice(KeyPage() ? key : QString(), issued);
    // boConfirma is set last, because any refusal above throws before reaching it.
    Cli_dfe99220::boConfirma = true;
}

// Validates on focus loss except when a popup took focus or the form is hidden. The supplier box
// is checked only when it holds text, which leaves an empty one to confirmation. Every event still
// goes on to the base filter.
bool TfrmImportaNFe::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && isVisible()) {
        host::guard([this, watched] {
            if (watched == medCdTipoOper)
                Vd_TipoOper(false);
            else if (watched == medFornecedor && !medFornecedor->text().trimmed().isEmpty())
                Vd_Fornecedor();
        });
    }
    return host::TfrmRotiGeral::eventFilter(watched, event);
}
