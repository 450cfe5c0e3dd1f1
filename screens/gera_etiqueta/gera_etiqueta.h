#pragma once

// TfrmGeraEtiqueta, "Geração de Etiqueta": after an invoice was closed at a branch that weighs and
// labels what it receives, the operator generates, for each labelled item, groups of labels of
// one weight until the item's quantity is covered. Each label's bar code is the item's keys and
// a five-digit sequence (contract/labels.h). The labels are stored on the server when the screen
// closes, and print (preview, printer or PDF) through the report base with a real Code 128 bar
// code each (label_pages.h).
//
// The screen's logic is split by concern: gera_etiqueta.cpp (layout, opening, closing),
// label_groups.cpp (generating and deleting groups, the labels behind them), label_pages.cpp
// (the printed page).

#include "platform/data/dataset.h"
#include "platform/host/screens/frm_dados_ger_rel.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace host {
class TDataSource;
class TDBGrid;
} // namespace host

// The closed invoice the labels are for, as the creator takes it from the entry screen.
struct TNotaEtiqueta {
    QString filial;     // CDFILIAL
    QString nomeFilial; // the receiving branch's name
    QString lancamento; // NRLANCTONF
    QString numero;     // NRNOTAFISC
    QString serie;      // CDSERIEENTR
};

class TfrmGeraEtiqueta : public host::TfrmDadosGerRel {
    Q_OBJECT
public:
    explicit TfrmGeraEtiqueta(QWidget* parent = nullptr);
    ~TfrmGeraEtiqueta() override;

    // ---- controls
    QLineEdit *edtFilial, *edtNotaFiscal;
    host::TDBGrid *dbgItemProduto, *dbgEtiquetaGerada;
    QLineEdit *edtQtdeEtiqueta, *edtPeso;
    QPushButton *btnGeraEtiqueta, *sbtExcluir;
    QLabel* lblQtdeAcumulada;
    QPlainTextEdit* memAviso;

    // ---- datasets
    nfe::data::TClientDataSet cdsProdEtiq{QStringLiteral("cdsProdEtiq")};
    nfe::data::TClientDataSet cdsEtiqueta{QStringLiteral("cdsEtiqueta")};
    nfe::data::TClientDataSet cdsInsEtiqueta{QStringLiteral("cdsInsEtiqueta")};
    nfe::data::TClientDataSet cdsRelEtiquetas{QStringLiteral("cdsRelEtiquetas")};
    host::TDataSource *dtsProdEtiq, *dtsEtiqueta;

    // ---- opening and closing (gera_etiqueta.cpp)
    // Loads the invoice's labelled items and stored labels (GetEtiqueta). When regera has rows
    // (the entry screen's cdsEtiqRegera: the labels of the items not being relabelled), the
    // available labels of every item it does not list are dropped; regera is then emptied. No
    // labelled item: "Prod_NEtiq" as an error, and the screen is not to be shown.
    void FormCreate(const TNotaEtiqueta& nota, nfe::data::TClientDataSet* regera);
    // Every item must be covered to its quantity's three decimals ("Nao_Possui_Etiq",
    // "Etiquetas_Insuf"); then the labels are stored (setEtiquetaProdOl). A refusal keeps the
    // screen open with its labels; only a stored set lets it close.
    void FormClose();

    // ---- groups (label_groups.cpp)
    // "C" builds the groups and printing rows from the labels; "I" adds the labels of the group
    // just posted; "E" removes those of the current group.
    void Grava_HelEtiquetas(const QString& modo);
    // The six checks of a new group, in order; MensErro on the first that fails.
    void Vd_GeraEtiqueta();
    void btnGeraEtiquetaClick();
    void sbtExcluirClick();
    // The current item's groups, its accumulated weight and whether more may be generated.
    void AtualizaItem();
    // The sum of the weights of an item's labels, every status.
    double QtdeAcumulada(const QString& item) const;

    // ---- printing (label_pages.cpp)
    void ValidaParametros() override;
    void Imprime(QPrinter& printer) override;

    const TNotaEtiqueta& Nota() const { return nota_; }

    // "Fechar", Escape and the window's close: only once FormClose has stored the labels.
    void reject() override;

private:
    void buildLayout();
    void declareDatasets();
    QString msg(const char* key) const;
    QString itemText(const char* field) const;

    TNotaEtiqueta nota_;
    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
