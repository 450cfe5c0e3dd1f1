// The filter of the AF import screen: its boxes' checks, the searches behind its buttons, the
// delivery that decides the AFs, and the loading of the list when the clerk leaves it.

#include "contract/methods.h"
#include "entry/af_import/entry_link.h"
#include "imports/importa_af/importa_af.h"
#include "imports/importa_af/importa_af_support.h"
#include "package/module_vars.h"
#include "platform/host/context.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/btn_pesquisa.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/text_utils.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

using namespace importa_af;
namespace nf = nfe::contract::nf;

namespace {

// Trimmed text of a field of the current row, as used for the codes copied into the boxes.
QString trimmedOf(const nfe::data::TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// An empty date box gives an invalid date, which is sent as a null QDateTime rather than a
// midnight value.
QDateTime dayOf(const QDate& d) {
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

} // namespace

void TfrmImportaAF::refuse(QWidget* box, const char* key) {
    // Focus moves only to a box that is enabled and visible. The message is shown and aborts
    // either way.
    if (box && box->isEnabled() && box->isVisible())
        box->setFocus(Qt::OtherFocusReason);
    host::MensErro(msg(key));
}

// ---- searches

void TfrmImportaAF::prepareSearches() {
    // Each search button is bound to the dataset it lists. BeforePesq refills that dataset, and
    // AfterPesq copies the chosen row into the boxes.
    btpFilial->SetDataSource(new host::TDataSource(this, &qryFilial.DataSet()));
    btpFilial->Fields = QStringLiteral("CDFILIAL;NMFILIAL");
    btpFilial->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        qryFilial.Close();
        // The branch parameter is cleared before opening, so the search is not limited to the
        // branch typed in the box.
        qryFilial.ParamByName(QStringLiteral("P_CDFILIAL")).Clear();
        qryFilial.Open();
    };
    btpFilial->AfterPesq = [this](host::TBtnPesquisa&) {
        medCdFilial->setText(qryFilial.FieldByName(QStringLiteral("CDFILIAL")).AsString());
        // The chosen branch goes through the same check as a typed one, under host::guard, so the
        // name and the list for the mode are refreshed.
        host::guard([this] { Vd_Filial(true); });
    };

    btpTipoOper->SetDataSource(new host::TDataSource(this, &cdsTipoOper));
    btpTipoOper->Fields = QStringLiteral("CDTIPOOPER;NMTIPOOPER");
    btpTipoOper->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        // Operation types are loaded for the branch in the box, padded to width 4 by host::Ajusta.
        call("Buscando", nf::GetTipoOperLib, {host::Ajusta(medCdFilial->text().trimmed(), 4)},
             cdsTipoOper);
    };
    btpTipoOper->AfterPesq = [this](host::TBtnPesquisa&) {
        medCdTipoOper->setText(trimmedOf(cdsTipoOper, "CDTIPOOPER"));
        edtNmTipoOper->setText(trimmedOf(cdsTipoOper, "NMTIPOOPER"));
    };

    btpFornecedor->SetDataSource(new host::TDataSource(this, &qryFornecedor.DataSet()));
    btpFornecedor->Fields = QStringLiteral("NMRAZSOCFORN;NRINSJURFORN");
    btpFornecedor->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        // An empty tax id with the flag "T" opens the supplier lookup for the search, while
        // Vd_Fornecedor uses "N" with a tax id.
        openLookup(qryFornecedor, {{"P_NRINSJURFORN", QString()}, {"P_TNRINSJURFORN", "T"}});
    };
    btpFornecedor->AfterPesq = [this](host::TBtnPesquisa&) {
        showTaxId(medFornecedor,
                  qryFornecedor.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString(),
                  qryFornecedor.FieldByName(QStringLiteral("NRINSJURFORN")).AsString());
        edtNmFornecedor->setText(
            qryFornecedor.FieldByName(QStringLiteral("NMRAZSOCFORN")).AsString());
    };

    btpNumeroAF->SetDataSource(new host::TDataSource(this, &cdsNumeroAF));
    btpNumeroAF->Fields = QStringLiteral("NRAUTOFORN");
    btpNumeroAF->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        // A half-filled or reversed date range is refused before the server is asked.
        Vd_Data();
        // With both dates empty, "T" is sent and the situation is forced to "T". With dates given
        // and the situation combo on index 1, the call gets an empty value and "Z".
        QString all =
            depDtInicial->IsEmpty() && depDtFinal->IsEmpty() ? QStringLiteral("T") : QString();
        QString situation = all == u"T" ? QStringLiteral("T") : SituacaoAF();
        // The AF number parameter is empty so that every AF matching the branch, supplier, dates
        // and situation is listed.
        call("GetNumAF", nf::GetNumeroAF,
             {host::Ajusta(medCdFilial->text().trimmed(), 4), CodigoFornecedor(), QString(),
              dayOf(depDtInicial->Date()), dayOf(depDtFinal->Date()), host::Ref(all),
              host::Ref(situation)},
             cdsNumeroAF);
    };
    btpNumeroAF->AfterPesq = [this](host::TBtnPesquisa&) {
        medNumeroAF->setText(trimmedOf(cdsNumeroAF, "NRAUTOFORN"));
    };

    btpNumeroNF->SetDataSource(new host::TDataSource(this, &cdsNumNF));
    btpNumeroNF->Fields = QStringLiteral("NRNOTAFISC;CDSERIEENTR;NMRAZSOCFORN;DTENTRSAID");
    btpNumeroNF->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        Vd_Data();
        QString all =
            depDtInicial->IsEmpty() && depDtFinal->IsEmpty() ? QStringLiteral("T") : QString();
        // Same date rule as the AF search, but no situation is sent, and the typed AF number
        // narrows the invoices.
        call("GetNumNF", nf::GetNumeroNF,
             {host::Ajusta(medCdFilial->text().trimmed(), 4), CodigoFornecedor(),
              medNumeroAF->text().trimmed(), dayOf(depDtInicial->Date()), dayOf(depDtFinal->Date()),
              host::Ref(all), QString()},
             cdsNumNF);
    };
    btpNumeroNF->AfterPesq = [this](host::TBtnPesquisa&) {
        medNumeroNF->setText(trimmedOf(cdsNumNF, "NRNOTAFISC"));
    };

    btpNrEntrega->SetDataSource(new host::TDataSource(this, &cdsEntrega));
    btpNrEntrega->Fields = QStringLiteral("NRENTREGA");
    btpNrEntrega->BeforePesq = [this](host::TBtnPesquisa&, bool&) {
        // An empty delivery number lists the deliveries of the branch.
        call("Buscando", nf::GetEntrega,
             {host::Ajusta(medCdFilial->text().trimmed(), 4), QString()}, cdsEntrega);
    };
    btpNrEntrega->AfterPesq = [this](host::TBtnPesquisa&) {
        medNrEntrega->setText(trimmedOf(cdsEntrega, "NRENTREGA"));
        // A chosen delivery is checked at once, so the list of its AFs is built before the clerk
        // leaves the box.
        host::guard([this] { Vd_NrEntrega(); });
    };
}

// ---- checks

void TfrmImportaAF::Vd_Filial(bool required) {
    // An empty branch passes silently when focus leaves the box (required false) and is refused
    // when the filter is left or the import is confirmed.
    const QString typed = medCdFilial->text().trimmed();
    if (typed.isEmpty()) {
        if (required)
            refuse(medCdFilial, "Fili_Inf");
        return;
    }
    const QString code = host::Ajusta(typed, 4);
    // The padded code is written back, so the box shows the same value that was looked up.
    medCdFilial->setText(code);
    openLookup(qryFilial, {{"P_CDFILIAL", code}});
    if (qryFilial.IsEmpty())
        refuse(medCdFilial, "Fili_Cad");
    edtNmFilial->setText(qryFilial.FieldByName(QStringLiteral("NMFILIAL")).AsString());
    // The list shown is chosen again after every accepted branch, because the mode is read from
    // the entry screen's branch parameters.
    ShowListForMode();
}

void TfrmImportaAF::Vd_TipoOper(bool required) {
    const QString typed = medCdTipoOper->text().trimmed();
    if (typed.isEmpty()) {
        edtNmTipoOper->clear();
        if (required)
            refuse(medCdTipoOper, "TipoOper_Inf");
        return;
    }
    const QString code = host::Ajusta(typed, 2);
    medCdTipoOper->setText(code);
    // The operation types are reloaded for the current branch on every check, so a type that was
    // valid for another branch is looked for again.
    call("Buscando", nf::GetTipoOperLib, {host::Ajusta(medCdFilial->text().trimmed(), 4)},
         cdsTipoOper);
    // Locate also moves cdsTipoOper to the found row, where the name below is read.
    if (!cdsTipoOper.Locate(QStringLiteral("CDTIPOOPER"), code))
        refuse(medCdTipoOper, "NTipoOper_Cad");
    edtNmTipoOper->setText(trimmedOf(cdsTipoOper, "NMTIPOOPER"));
}

void TfrmImportaAF::Vd_Fornecedor() {
    const QString taxId = host::Ajusta_Inscricao(medFornecedor->text());
    // A blank tax id is not an error here: the supplier lookup is closed, so CodigoFornecedor
    // returns empty and the filter does not narrow by supplier.
    if (taxId.isEmpty()) {
        edtNmFornecedor->clear();
        qryFornecedor.Close();
        openTaxId(medFornecedor);
        return;
    }
    // The flag "N" together with the normalised tax id asks the lookup for that one supplier.
    openLookup(qryFornecedor, {{"P_NRINSJURFORN", taxId}, {"P_TNRINSJURFORN", "N"}});
    if (qryFornecedor.IsEmpty())
        refuse(medFornecedor, "Forn_Cad");
    showTaxId(medFornecedor, qryFornecedor.FieldByName(QStringLiteral("IDTPIJURFORN")).AsString(),
              taxId);
    edtNmFornecedor->setText(qryFornecedor.FieldByName(QStringLiteral("NMRAZSOCFORN")).AsString());
}

void TfrmImportaAF::Vd_Forne() {
    // The required form: a blank tax id is refused before the lookup that Vd_Fornecedor performs.
    if (host::Ajusta_Inscricao(medFornecedor->text()).isEmpty())
        refuse(medFornecedor, "Forn_Inf");
    Vd_Fornecedor();
}

QString TfrmImportaAF::CodigoFornecedor() const {
    // A code is returned only when the box holds a tax id and the lookup is open with a row.
    // Clearing the box therefore drops the supplier even if the lookup still holds one.
    if (host::Ajusta_Inscricao(medFornecedor->text()).isEmpty() || !qryFornecedor.Active() ||
        qryFornecedor.IsEmpty())
        return {};
    return qryFornecedor.FieldByName(QStringLiteral("CDFORNECED")).AsString().trimmed();
}

void TfrmImportaAF::Vd_Data() {
    // Both dates empty is allowed and means all dates. One date alone is refused, and so is an end
    // before the start, such as a start on the 10th with an end on the 9th.
    const bool noStart = depDtInicial->IsEmpty(), noEnd = depDtFinal->IsEmpty();
    if (noStart && !noEnd)
        refuse(depDtInicial, "DtIn_Inf");
    if (!noStart && noEnd)
        refuse(depDtFinal, "DtFin_Inf");
    if (!noStart && depDtFinal->Date() < depDtInicial->Date())
        refuse(depDtInicial, "Data_Inv");
}

QString TfrmImportaAF::SituacaoAF() const {
    // The codes follow the combo's order. Index -1, left by Backspace, Delete or by typing a
    // delivery, falls to "T".
    switch (cbbSituacao->currentIndex()) {
    case 0:
        return QStringLiteral("1");
    case 1:
        return QStringLiteral("Z");
    default:
        return QStringLiteral("T");
    }
}

void TfrmImportaAF::Vd_NumeroAF(bool required) {
    const QString typed = medNumeroAF->text().trimmed();
    if (typed.isEmpty())
        return;
    // The typed number is padded to width 10 and shown that way before any check.
    const QString number = host::Ajusta(typed, 10);
    medNumeroAF->setText(number);
    // With required false the number is only formatted; the server check is skipped.
    if (!required)
        return;
    QString all =
        depDtInicial->IsEmpty() && depDtFinal->IsEmpty() ? QStringLiteral("T") : QString();
    QString situation = all == u"T" ? QStringLiteral("T") : SituacaoAF();
    call("GetNumAF", nf::GetNumeroAF,
         {host::Ajusta(medCdFilial->text().trimmed(), 4), CodigoFornecedor(), number,
          dayOf(depDtInicial->Date()), dayOf(depDtFinal->Date()), host::Ref(all),
          host::Ref(situation)},
         cdsNumeroAF);
    if (cdsNumeroAF.IsEmpty())
        refuse(medNumeroAF, "Num_Cad");
}

void TfrmImportaAF::Vd_NumeroNF(bool required) {
    const QString number = medNumeroNF->text().trimmed();
    // The invoice number is checked only when its box is visible, filled and required.
    if (!medNumeroNF->isVisible() || number.isEmpty() || !required)
        return;
    QString all =
        depDtInicial->IsEmpty() && depDtFinal->IsEmpty() ? QStringLiteral("T") : QString();
    call("GetNumNF", nf::GetNumeroNF,
         {host::Ajusta(medCdFilial->text().trimmed(), 4), CodigoFornecedor(),
          medNumeroAF->text().trimmed(), dayOf(depDtInicial->Date()), dayOf(depDtFinal->Date()),
          host::Ref(all), number},
         cdsNumNF);
    if (cdsNumNF.IsEmpty())
        refuse(medNumeroNF, "NumNF_Cad");
}

void TfrmImportaAF::Vd_NrEntrega() {
    const QString typed = medNrEntrega->text().trimmed();
    // The shared list is cleared first, so an empty delivery or a refused one leaves no AF list
    // from an earlier delivery.
    Cli_dfe99200::stListaAF.clear();
    if (typed.isEmpty())
        return;
    const QString number = host::Ajusta(typed, 10);
    const QString branch = host::Ajusta(medCdFilial->text().trimmed(), 4);
    call("Buscando", nf::GetEntrega, {branch, number}, cdsEntrega);
    if (cdsEntrega.IsEmpty())
        refuse(medNrEntrega, "Entrega_Cad");
    call("Buscando", nf::GetRelacEntr, {branch, number}, cdsRelacEntrega);
    // The list wraps every AF number in underscores: AFs "0000000123" and "0000000456" give
    // "_0000000123_0000000456_", and an empty relation gives "_".
    QString list = QStringLiteral("_");
    for (cdsRelacEntrega.First(); !cdsRelacEntrega.Eof(); cdsRelacEntrega.Next())
        list += trimmedOf(cdsRelacEntrega, "NRAUTOFORN") + QLatin1Char('_');
    Cli_dfe99200::stListaAF = list;
    // The padded number is written back with the box's signals blocked, so the rewrite emits no
    // change signal.
    if (medNrEntrega->text() != number) {
        const QSignalBlocker quiet(medNrEntrega);
        medNrEntrega->setText(number);
    }
}

void TfrmImportaAF::medNrEntregaChange() {
    const bool none = medNrEntrega->text().trimmed().isEmpty();
    // A delivery decides the AFs, so the boxes it replaces are cleared, and the supplier lookup is
    // closed so that no supplier code is sent.
    if (!none) {
        medFornecedor->clear();
        openTaxId(medFornecedor);
        edtNmFornecedor->clear();
        qryFornecedor.Close();
        medNumeroAF->clear();
        depDtInicial->SetDate(QDate());
        depDtFinal->SetDate(QDate());
        cbbSituacao->setCurrentIndex(-1);
    }
    for (QWidget* w : {static_cast<QWidget*>(medFornecedor), static_cast<QWidget*>(btpFornecedor),
                       static_cast<QWidget*>(medNumeroAF), static_cast<QWidget*>(btpNumeroAF),
                       static_cast<QWidget*>(depDtInicial), static_cast<QWidget*>(depDtFinal),
                       static_cast<QWidget*>(cbbSituacao)})
        w->setEnabled(none);
    // When the boxes come back, the supplier search button stays off if the entry parameter
    // IDCONSFORNFJ is "N".
    if (none)
        btpFornecedor->setEnabled(entry_af::entryParam("IDCONSFORNFJ") != u"N");
}

// ---- the list

void TfrmImportaAF::panFiltroEnter() {
    // Both lists are emptied and the marks forgotten, so returning to the filter always means
    // loading the list again.
    cdsAutoForne.EmptyDataSet();
    cdsAFNota.EmptyDataSet();
    inMarcados_ = 0;
    fornecedorMarcado_.clear();
    numeroNFMarcado_.clear();
    sbtConfirmar->setEnabled(false);
}

void TfrmImportaAF::panFiltroExit() {
    // The supplier and invoice remembered from earlier marks are forgotten before the new list
    // arrives.
    fornecedorMarcado_.clear();
    numeroNFMarcado_.clear();
    // The checks run in this order and the first refusal stops the loading. The delivery check
    // runs after the date and number checks, and the supplier requirement comes last.
    Vd_Filial(true);
    Vd_Fornecedor();
    Vd_Data();
    Vd_NumeroAF(true);
    Vd_NumeroNF(true);
    Vd_NrEntrega();
    const bool byDelivery = !medNrEntrega->text().trimmed().isEmpty();
    // When the shared flag stObriFor is "S", a supplier is required unless a delivery number is
    // typed.
    if (Cli_dfe99200::stObriFor == u"S" && !byDelivery)
        Vd_Forne();
    // The shared Cli_dfe99200 values are set before they are passed through host::Ref, so the
    // server call receives what this filter chose.
    Cli_dfe99200::stIdBaixaAF = SituacaoAF();
    Cli_dfe99200::stDtTodas =
        depDtInicial->IsEmpty() && depDtFinal->IsEmpty() ? QStringLiteral("T") : QString();
    // The AF list and the delivery number are sent only when a delivery is typed; otherwise both
    // go as empty strings.
    Cli_dfe99200::stListAf = byDelivery ? Cli_dfe99200::stListaAF : QString();
    Cli_dfe99200::stNrEntrega = byDelivery ? medNrEntrega->text().trimmed() : QString();
    QList<host::Param> params{host::Ajusta(medCdFilial->text().trimmed(), 4),
                              CodigoFornecedor(),
                              medNumeroAF->text().trimmed(),
                              dayOf(depDtInicial->Date()),
                              dayOf(depDtFinal->Date()),
                              host::Ref(Cli_dfe99200::stDtTodas),
                              host::Ref(Cli_dfe99200::stIdBaixaAF),
                              host::Ref(Cli_dfe99200::stListAf),
                              host::Ref(Cli_dfe99200::stNrEntrega)};
    // The mark count restarts and confirmation stays disabled until a row of the new list is
    // marked.
    inMarcados_ = 0;
    sbtConfirmar->setEnabled(false);
    if (NFMode()) {
        // NF mode appends the typed invoice number as a tenth parameter and fills cdsAFNota; the
        // other mode fills cdsAutoForne.
        params << medNumeroNF->text().trimmed();
        call("GetAutoForne", nf::GetAFNota, params, cdsAFNota);
        cdsAFNota.First();
    } else {
        call("GetAutoForne", nf::GetAutoForne, params, cdsAutoForne);
        cdsAutoForne.First();
    }
}

// ---- events

bool TfrmImportaAF::eventFilter(QObject* watched, QEvent* event) {
    const bool grid = watched == dbgAutoForne || watched == dbgNotaFisc;
    // Focus leaving a filter box runs that box's check. The grids and their viewports are
    // excluded, so moving within a list validates nothing.
    if (event->type() == QEvent::FocusOut && !grid && watched != dbgAutoForne->viewport() &&
        watched != dbgNotaFisc->viewport()) {
        auto* box = static_cast<QWidget*>(watched);
        host::checkOnExit(box, static_cast<QFocusEvent*>(event), [this, box] {
            // On exit, the branch and operation type are not required; the AF and invoice numbers
            // are checked against the server.
            if (box == medCdFilial)
                Vd_Filial(false);
            else if (box == medCdTipoOper)
                Vd_TipoOper(false);
            else if (box == medFornecedor)
                Vd_Fornecedor();
            else if (box == medNumeroAF)
                Vd_NumeroAF(true);
            else if (box == medNumeroNF)
                Vd_NumeroNF(true);
            else if (box == medNrEntrega)
                Vd_NrEntrega();
        });
    }
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Entering an empty list by the user's own move loads it. Moving back into the filter
        // while a list is loaded empties it.
        if (grid && host::movedByUser(reason) && ListaAtual().IsEmpty()) {
            // Entering the list from the filter loads it; a refusal sends the clerk back.
            host::guard([this] { panFiltroExit(); });
        } else if (!grid && host::movedByUser(reason) && !ListaAtual().IsEmpty()) {
            panFiltroEnter();
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space without modifiers in a list toggles the current row's mark and is consumed, so the
        // grid never sees it.
        if (grid && key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            host::guard([this] { MarcaAF(); });
            return true;
        }
        if (watched == cbbSituacao) {
            const int k = key->key();
            // Keys set the situation: B picks index 0 ("1"), E picks index 1 ("Z"), and Backspace
            // or Delete clear it to -1 ("T").
            if (k == Qt::Key_B || k == Qt::Key_E || k == Qt::Key_Backspace || k == Qt::Key_Delete) {
                cbbSituacao->setCurrentIndex(k == Qt::Key_B ? 0 : k == Qt::Key_E ? 1 : -1);
                return true;
            }
        }
        // Enter moves on through the filter, as Tab does; the lists and the confirm button keep it.
        if (!grid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            // Enter without Ctrl moves the focus to the next box, as Tab does.
            focusNextChild();
            return true;
        }
    }
    // A click on a row's box marks it; the press has made its row the current one.
    for (host::TDBGrid* g : {dbgAutoForne, dbgNotaFisc})
        if (watched == g->viewport() && event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Only a left-button release on the mark column marks the row; a click anywhere else
            // keeps the grid's own handling.
            const QModelIndex at = g->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && at.isValid() &&
                at.column() == host::IndiceCol(*g, kCheck))
                host::guard([this] { MarcaAF(); });
        }
    // Every event, handled here or not, also reaches the base screen's filter, except those that
    // returned true above.
    return host::TfrmRotiGeral::eventFilter(watched, event);
}
