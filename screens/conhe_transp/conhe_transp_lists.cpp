// The freight-bill screen's lists: the viewing mode, marking rows and the confirmation that
// stores the link.

#include "contract/layouts.h"
#include "contract/methods.h"
#include "entry/entry_access.h"
#include "entry/lanc_nf_entrada.h"
#include "messages/catalog.h"
#include "package/module_vars.h"
#include "platform/host/date_edit.h"
#include "platform/host/dbctrls/data_source.h"
#include "platform/host/dbctrls/db_grid.h"
#include "platform/host/dialogs.h"
#include "platform/host/guard.h"
#include "platform/rpc/check_result.h"
#include "screens/conhe_transp/conhe_transp.h"
#include "screens/conhe_transp/conhe_transp_support.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOption>

using nfe::data::TClientDataSet;

namespace conhe_transp {

// Every message of this screen is read by key from the "msgPadrao" catalogue of TfrmConheTransp,
// and the other files of the screen reach it through the support header.
QString msg(const char* key) {
    return messages::catalog(QStringLiteral("TfrmConheTransp"), QStringLiteral("msgPadrao"))
        .Msg(QString::fromLatin1(key));
}

// Returns false for any column but IDCHECK, so the grid draws those cells itself. For the mark
// column it paints the cell's background, then a checkbox sized by the style's indicator metrics
// and centred in the cell. Example: a row whose IDCHECK holds "C" gets a ticked box, and a row
// holding "U" or anything else gets an empty one.
bool drawMark(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
              const host::TGridCell& cell) {
    if (!cell.column || cell.column->FieldName != u"IDCHECK")
        return false;
    QStyle* style = grid.style();
    QStyleOptionViewItem background = option;
    // Clearing the text keeps the stored letter from showing under the box.
    background.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, &grid);
    QStyleOptionButton box;
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &grid),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, &grid));
    box.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
    box.state = QStyle::State_Enabled |
                (cell.Value(QStringLiteral("IDCHECK")).toString() == u"C" ? QStyle::State_On
                                                                          : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, &grid);
    return true;
}

} // namespace conhe_transp

namespace {

using conhe_transp::msg;

// Reads the current row's field, trimmed. A closed or empty list gives an empty string, so callers
// that compare against "C" see an unmarked row instead of reading a row that is not there.
QString text(const TClientDataSet& list, const char* field) {
    if (!list.Active() || list.IsEmpty())
        return QString();
    return list.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// "Lançamento:   0001/0000000123" of the list's current row.
QString launchOf(const TClientDataSet& list) {
    return QStringLiteral("Lançamento:   ") + text(list, "CDFILIAL") + QLatin1Char('/') +
           text(list, "NRLANCTONF");
}

// Writes the mark on the current row through an Edit/Post pair: "C" for marked, "U" for unmarked.
void setMark(TClientDataSet& list, bool marked) {
    list.Edit();
    list.FieldByName(QStringLiteral("IDCHECK"))
        .SetValue(marked ? QStringLiteral("C") : QStringLiteral("U"));
    list.Post();
}

} // namespace

// ---- viewing mode

void TfrmConheTransp::FormCreate() {
    // The entry screen may be absent, and each use below falls back to empty values then.
    TfrmLancNFEntrada* entry = entry_access::screen();
    // In linking mode nothing is loaded here: only the date filters are seeded, and the lists are
    // loaded when a filter panel is left.
    if (Cli_dfe99700::boAlteraDoc) {
        // Both lists start with the invoice list's entry period.
        const auto [from, to] = entry ? entry->ListEntryPeriod() : std::pair<QDate, QDate>{};
        for (Side* side : {&transp, &compra}) {
            side->from->SetDate(from);
            side->to->SetDate(to);
        }
        return;
    }
    const auto [branch, launch] =
        entry ? entry->CurrentRelatedDocument() : std::pair<QString, QString>{};
    // Viewing mode points both grids at the aux lists and leaves the linking lists alone.
    dtsNfTransp->SetDataSet(&cdsNfTranspAux);
    dtsNfCompra->SetDataSet(&cdsNfCompraAux);
    for (Side* side : {&transp, &compra}) {
        side->panel->setEnabled(false);
        // Nothing is marked in a link being looked at.
        side->grid->Column(host::IndiceCol(*side->grid, QStringLiteral("IDCHECK"))).Visible = false;
        side->grid->ColumnsChanged();
        // With no related document, launch is empty and both aux lists stay unloaded. Otherwise
        // each half calls its own auxMethod with the branch and launch, and the answer fills that
        // half's aux list.
        if (!launch.isEmpty())
            frame_.load(
                netLancNFEntrada_, QString(), QString::fromLatin1(side->auxMethod),
                {branch, launch}, [side](const nfe::data::DataPacket& p) { side->aux->SetData(p); },
                this);
    }
    sbtConfirmar->setEnabled(false);
}

// ---- marking

void TfrmConheTransp::MarcaRegistro(Side& side) {
    // The current row decides the toggle: "C" becomes "U", and anything else, "U" or blank,
    // becomes "C".
    TClientDataSet& list = *side.list;
    if (!list.Active() || list.IsEmpty())
        return;
    setMark(list, text(list, "IDCHECK") != u"C");
}

void TfrmConheTransp::MarcaTodos(Side& side) {
    TClientDataSet& list = *side.list;
    if (!Cli_dfe99700::boAlteraDoc || !list.Active() || list.IsEmpty())
        return;
    // The direction comes from the current row alone: when it is marked every row is unmarked,
    // otherwise every row is marked, whatever the other rows held.
    const bool mark = text(list, "IDCHECK") != u"C";
    const int at = list.RecNo();
    // Controls stay disabled during the walk so the grid does not repaint on each row. The guard
    // puts the cursor back on its starting row and re-enables the controls, even when setMark
    // throws partway through.
    list.DisableControls();
    const auto restore = qScopeGuard([&] {
        list.SetRecNo(at);
        list.EnableControls();
    });
    for (list.First(); !list.Eof(); list.Next())
        setMark(list, mark);
}

// Rows are marked only in linking mode. The space bar without modifiers on the grid toggles the
// current row and is consumed. On the viewport, only a left-button release or double click on the
// IDCHECK cell of the current row toggles it.
bool TfrmConheTransp::gridEvent(Side& side, QObject* watched, QEvent* event) {
    if (!Cli_dfe99700::boAlteraDoc)
        return false;
    if (watched == side.grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier)
            return false;
        host::guard([this, &side] { MarcaRegistro(side); });
        return true;
    }
    if (watched != side.grid->viewport())
        return false;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    if (!doubleClick && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QModelIndex at = side.grid->indexAt(mouse->position().toPoint());
    // RecNo counts from 1 and model rows from 0, so a click counts only on the current record's
    // row.
    if (mouse->button() != Qt::LeftButton || !at.isValid() ||
        at.column() != host::IndiceCol(*side.grid, QStringLiteral("IDCHECK")) ||
        at.row() != side.list->RecNo() - 1)
        return false;
    // The press before a release or a double click has made its row the current one.
    if (doubleClick)
        skipRelease_ = true;
    else if (skipRelease_) {
        // Example: press, release, double click, release. The first release and the double click
        // each toggle the mark, and the final release only clears the flag.
        skipRelease_ = false;
        return false;
    }
    host::guard([this, &side] { MarcaRegistro(side); });
    // The click still goes on to the grid after the mark is toggled.
    return false;
}

// ---- confirming

nfe::data::DataPacket TfrmConheTransp::listPacket(const Side& side) const {
    // A closed list still travels, as a packet with no rows and the layout of its kind.
    // cdsNfCompra gets the purchase layout and any other list gets the freight-bill layout.
    if (!side.list->Active())
        return {side.list == &cdsNfCompra ? nfe::contract::layouts::nfCompra()
                                          : nfe::contract::layouts::nfTransp(),
                {}};
    return side.list->Data();
}

void TfrmConheTransp::sbtConfirmaClick() {
    if (!Cli_dfe99700::boAlteraDoc)
        return;
    // Both filters are checked before anything is sent.
    for (Side* side : {&transp, &compra}) {
        Vd_Fornecedor(*side);
        Vd_Datas(*side);
    }
    // The packets are taken once, and the same ones go to both server calls.
    const nfe::data::DataPacket purchases = listPacket(compra), bills = listPacket(transp);
    QString taken;
    frame_.callWithRetry(
        netLancNFEntrada_, QString(),
        [&] {
            const nfe::rpc::Value answer = netLancNFEntrada_.AppServer(
                nfe::contract::nf::SetConfirma_Altera, {purchases, bills});
            // An answer that is not a string counts as no answer. "Transp_cad" is reported with
            // the launch numbers of the current rows of both lists.
            taken = answer.type() == nfe::rpc::ValueType::String ? answer.toString().trimmed()
                                                                 : QString();
        },
        this);
    if (taken == u"Transp_cad")
        host::MensErro(
            messages::Format(msg("Transp_cad"), {launchOf(cdsNfTransp), launchOf(cdsNfCompra)}));
    // Both current rows must be marked, and focus goes to the grid whose current row is not.
    if (text(cdsNfTransp, "IDCHECK") != u"C") {
        dbgPadrao->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("Transp_inf"));
    }
    if (text(cdsNfCompra, "IDCHECK") != u"C") {
        dbgNfCompra->setFocus(Qt::OtherFocusReason);
        host::MensErro(msg("Comp_inf"));
    }
    // Both lists travel again: the server keeps nothing between the two calls.
    frame_.callWithRetry(
        netLancNFEntrada_, QString(),
        [&] {
            host::CheckResultServ(netLancNFEntrada_.AppServer(nfe::contract::nf::SetConfirma_Transp,
                                                              {purchases, bills}));
        },
        this);
    // Once the link is stored, the entry screen is told through FreightLinked when it is open.
    if (TfrmLancNFEntrada* entry = entry_access::screen())
        entry->FreightLinked();
}
