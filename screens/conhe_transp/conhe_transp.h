#pragma once

// "Conhecimento de Transporte": links freight bills (CT-e, models 57 and 08) to the purchase
// invoices whose goods they carried, or shows the link of the invoice on the entry screen. Two
// halves, the freight bills above and the purchases below, each a filter panel (supplier, entry
// period, status) over a list whose rows the clerk marks. Linking mode (boAlteraDoc) loads the
// lists from the filters and stores the link on confirming; viewing mode shows the link of the
// entry screen's current related document with the filters and the confirmation disabled.

#include "platform/data/dataset.h"
#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

#include <QPointer>

class QComboBox;
class QFrame;
class QLineEdit;

namespace host {
class TBtnPesquisa;
class TDataSource;
class TDateEditPlus;
class TDBGrid;
} // namespace host

class TfrmConheTransp : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmConheTransp(QWidget* parent = nullptr);
    ~TfrmConheTransp() override;

    // One half of the screen: its filter panel, its list and what the filter found.
    struct Side {
        QFrame* panel = nullptr;
        QLineEdit *supplier = nullptr, *supplierName = nullptr;
        host::TBtnPesquisa* search = nullptr;
        host::TDateEditPlus *from = nullptr, *to = nullptr;
        QComboBox* status = nullptr;
        host::TDBGrid* grid = nullptr;
        nfe::data::TClientDataSet* list = nullptr; // linking mode's list
        nfe::data::TClientDataSet* aux = nullptr;  // viewing mode's list
        const char* method = nullptr;              // the list's loader
        const char* auxMethod = nullptr;
        QString supplierCode; // the supplier the typed tax id was found as
    };

    // ---- controls, named as the system names them
    QFrame *panFiltroTransp, *panFiltroComp;
    QLineEdit *medFornTransp, *medFornComp, *edtNmFornTransp, *edtNmFornComp;
    host::TBtnPesquisa *btpFornTransp, *btpFornComp;
    host::TDateEditPlus *depDtIniTransp, *depDtFimTransp, *depDtIniComp, *depDtFimComp;
    QComboBox *cbbStatusTransp, *cbbStatusComp;
    host::TDBGrid *dbgPadrao, *dbgNfCompra;

    nfe::data::TClientDataSet cdsNfTransp{QStringLiteral("cdsNfTransp")};
    nfe::data::TClientDataSet cdsNfCompra{QStringLiteral("cdsNfCompra")};
    nfe::data::TClientDataSet cdsNfTranspAux{QStringLiteral("cdsNfTranspAux")};
    nfe::data::TClientDataSet cdsNfCompraAux{QStringLiteral("cdsNfCompraAux")};
    host::TDataSource *dtsNfTransp, *dtsNfCompra;
    nfe::db::TADOIBQuery qryFornecedor;

    Side transp, compra;

    // ---- handlers
    // Viewing mode: the link of the entry screen's current related document, read-only.
    void FormCreate();
    // Entering a filter panel closes its list; leaving it checks the filter and loads the list.
    void panFiltroEnter(Side& side);
    void panFiltroExit(Side& side);
    void panFiltroTranspExit() { panFiltroExit(transp); }
    void panFiltroCompExit() { panFiltroExit(compra); }
    // The typed tax id (when any) normalised, found in the register ("Forn_Cad" when not), shown
    // in its picture with the supplier's name.
    void Vd_Fornecedor(Side& side);
    // An end without start, a start without end, an end before the start.
    void Vd_Datas(Side& side);
    // The mark of the current row toggled; all rows marked, or unmarked when the current one is.
    void MarcaRegistro(Side& side);
    void MarcaTodos(Side& side);
    // Checks both filters, asks whether a marked document is linked already, requires the
    // current rows marked, stores the link and hands the entry screen its related documents.
    void sbtConfirmaClick();
    void sbtConfirmarClick() override { sbtConfirmaClick(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSide(Side& side, const QString& title, const char* suffix);
    void declareLists();
    void prepareSearch(Side& side);
    void loadList(Side& side);
    // A list as it travels: its whole data, or an empty packet of its layout while it is closed.
    nfe::data::DataPacket listPacket(const Side& side) const;
    // Marking in a list: the space bar, a click or double click on the mark column. True when
    // the event was taken.
    bool gridEvent(Side& side, QObject* watched, QEvent* event);
    Side* sideOfPanel(QWidget* widget);
    Side* sideOfGrid(QObject* widget);
    // Where the focus was inside this screen, to tell a panel being left or entered.
    QPointer<QWidget> lastFocus_;
    // A double click has toggled the mark: the release that ends it does not toggle it back.
    bool skipRelease_ = false;

    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
