/*
 * Builds the state-registration dialog, checks a registration against the company and branch, and
 * reports the outcome through module variables. Each show fills the box from the header, and the
 * event filter swallows typed keys that are neither letters nor digits. Confirm runs Vd_InscEsta,
 * then writes the value into the header and the entry screen's stInscEsta, and sets boRetorno.
 * Cancel clears boRetorno, and done copies it into boConfirma.
 */
#include "screens/pickers/insc_esta.h"

#include "entry/lanc_nf_entrada.h"
#include "entry/layout_widgets.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/dialogs.h"
#include "platform/host/screens/form_fields.h"
#include "screens/pickers/picker_support.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QString msg(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmInscEsta"), QStringLiteral("msgPadrao")).Msg(key);
}

// Typing takes letters and digits only (pasting is free); Ctrl+PageUp does nothing here.
bool refusedKey(const QKeyEvent* key) {
    // Ctrl+PageUp is swallowed. A single printable character that is neither a letter nor a digit
    // is refused: typing "12.3" keeps "123". Keys with no printable text, such as arrows, pass.
    if (key->key() == Qt::Key_PageUp && key->modifiers().testFlag(Qt::ControlModifier))
        return true;
    const QString text = key->text();
    return text.size() == 1 && text[0].isPrint() && !text[0].isLetterOrNumber();
}

} // namespace

TfrmInscEsta::TfrmInscEsta(QWidget* parent) : host::TfrmRotiGeral(parent) {
    setObjectName(QStringLiteral("frmInscEsta"));
    setWindowTitle(QStringLiteral("Inscrição Estadual"));
    // Two sources are joined: the branch's own registration (IDEMPRRELAC "N") and one held by a
    // company related to the branch ("S"). Any row at all means the registration is known.
    qryVerifInsc.SetSQL(QStringLiteral(
        "SELECT E.CDEMPRESA, 'N' AS IDEMPRRELAC, F.CDINSCESTA, F.CDINSCMUNI "
        "FROM EMPRESA E, FILIAL F WHERE E.CDEMPRESA = :P_CDEMPRESA AND E.CDEMPRESA = F.CDEMPRESA "
        "AND F.CDFILIAL = :P_CDFILIAL AND F.CDINSCESTA = :P_CDINSCESTA "
        "UNION ALL "
        "SELECT E.CDEMPRESA, 'S' AS IDEMPRRELAC, EC.CDINSCESTA, EC.CDINSCMUNI "
        "FROM EMPRESA E, EMPRCNTRFIL EC WHERE E.CDEMPRESA = :P_CDEMPRESA "
        "AND EC.CDEMPRESA = E.CDEMPRESA AND EC.CDFILIAL = :P_CDFILIAL "
        "AND EC.CDINSCESTA = :P_CDINSCESTA"));

    auto* column = new QVBoxLayout(panCorpo);
    column->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QWidget(panCorpo);
    host::FormFields form(fields);
    edtInscEsta = entry_layout::InputBox(fields, "edtInscEsta", 17);
    edtInscEsta->setMaxLength(16);
    edtInscEsta->installEventFilter(this);
    form.add(QStringLiteral("&Inscrição estadual:"), edtInscEsta);
    form.finish();
    column->addWidget(fields);
    resize(sizeHint().expandedTo(QSize(360, 0)));
}

// ---- where the registration is looked for

QString TfrmInscEsta::branch() const {
    // During an import that has a source branch, that branch replaces the entry screen's; an empty
    // source branch falls back to the entry screen.
    if (Cli_dfe99250::boImpAf && !Cli_dfe99200::stFiliOrigem.trimmed().isEmpty())
        return Cli_dfe99200::stFiliOrigem.trimmed();
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    return entry ? entry->branchCode() : QString();
}

QString TfrmInscEsta::company() const {
    const QString own = pickers::headerText("CDEMPRESA");
    if (!own.isEmpty())
        return own;
    // With no company on the header, the company that owns the branch is looked up; no row gives
    // an empty company.
    nfe::db::TADOIBQuery receiving;
    receiving.SetSQL(QStringLiteral("SELECT CDEMPRESA FROM FILIAL WHERE CDFILIAL = :P_CDFILIAL"));
    pickers::openLookup(receiving, {{"P_CDFILIAL", branch()}});
    return receiving.IsEmpty() ? QString()
                               : receiving.FieldByName(QStringLiteral("CDEMPRESA")).AsString();
}

// ---- handlers

void TfrmInscEsta::showEvent(QShowEvent* event) {
    host::TfrmRotiGeral::showEvent(event);
    // The registration the invoice already has is the one to change; a new one starts empty.
    edtInscEsta->setText(pickers::headerText("CDINSCESTA"));
    edtInscEsta->selectAll();
    edtInscEsta->setFocus(Qt::OtherFocusReason);
}

bool TfrmInscEsta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtInscEsta && event->type() == QEvent::KeyPress &&
        refusedKey(static_cast<QKeyEvent*>(event)))
        return true;
    return host::TfrmRotiGeral::eventFilter(watched, event);
}

void TfrmInscEsta::Vd_InscEsta() {
    const QString registration = edtInscEsta->text().trimmed();
    if (registration.isEmpty()) {
        // Focus goes back to the box before the message, so the operator lands where he must
        // correct.
        edtInscEsta->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg(QStringLiteral("Insc_Inf")));
    }
    pickers::openLookup(
        qryVerifInsc,
        {{"P_CDEMPRESA", company()}, {"P_CDFILIAL", branch()}, {"P_CDINSCESTA", registration}});
    if (qryVerifInsc.IsEmpty()) {
        edtInscEsta->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg(QStringLiteral("Insc_N_cad")));
    }
}

void TfrmInscEsta::sbtConfirmarClick() {
    Vd_InscEsta();
    TfrmLancNFEntrada* entry = pickers::entryScreen();
    if (entry) {
        auto& r = entry->Records();
        auto& header = r.cdsNotaFiscal;
        // The header is created when inactive and put into edit when it is not already editing, so
        // the SetValue below has a record to write to. The tax-totals dataset is created alongside
        // when inactive.
        if (!header.Active())
            header.CreateDataSet();
        if (!header.Editing()) {
            if (!r.cdsTrabImposNFTot.Active())
                r.cdsTrabImposNFTot.CreateDataSet();
            header.Edit();
        }
        header.FieldByName(QStringLiteral("CDINSCESTA")).SetValue(edtInscEsta->text().trimmed());
        entry->stInscEsta = edtInscEsta->text().trimmed();
    }
    // Set only after the check has run.
    Cli_dfe99250::boRetorno = true;
}

void TfrmInscEsta::sbtCancelarClick() {
    Cli_dfe99250::boRetorno = false;
}

void TfrmInscEsta::done(int result) {
    // Copies the outcome on close, so callers read it from boConfirma.
    Cli_dfe99250::boConfirma = Cli_dfe99250::boRetorno;
    host::TfrmRotiGeral::done(result);
}
