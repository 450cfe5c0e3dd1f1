#pragma once

// The NF-e import screen ("Importação Nota Fiscal Eletrônica"): the clerk names a held NF-e by
// its access key (page "Chave_Acesso") or by supplier, series and number (page "Fornecedor"), as
// the branch's IDTPIMPNFE chooses, and an operation type; confirming checks the key against the
// server, the branch's batch defaults, and fetches the document (GetInfoImpXML) whose answer the
// entry screen builds the invoice from. Created once and kept; the answer stays in
// Cli_dfe99220::astLancNFE.

#include "platform/data/dataset.h"
#include "platform/db/query.h"
#include "platform/host/screens/frm_roti_geral.h"
#include "platform/rpc/net_connection.h"
#include "remote/call_frame.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

class TfrmImportaNFe : public host::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmImportaNFe(QWidget* parent = nullptr);
    ~TfrmImportaNFe() override;

    static QString CodigoTela() { return QStringLiteral("DFE11220"); }

    QLineEdit *medCdTipoOper, *edtNmTipoOper;
    QLabel* lblTipoOper;
    QStackedWidget* ntbPaginas;
    // page "Chave_Acesso"
    QLineEdit* medChAcesso;
    // page "Fornecedor"
    QLineEdit *medFornecedor, *edtNmFornecedor, *edtSerie, *medNumero;

    nfe::data::TClientDataSet cdsVdCAcesso{QStringLiteral("cdsVdCAcesso")};
    nfe::data::TClientDataSet cdsChAcesso{QStringLiteral("cdsChAcesso")};
    nfe::data::TClientDataSet cdsVd_Lote{QStringLiteral("cdsVd_Lote")};
    nfe::db::TADOIBQuery qryTipoOper, qryFornecedor, qryNotaNFe;

    // The page of the branch's IDTPIMPNFE, the operation type to start from, and nothing typed.
    void FormCreate();
    bool KeyPage() const;
    // The key as typed: the mask's points removed, its blanks kept as blanks, trailing ones cut.
    QString ChaveDigitada() const;

    // ---- checks; each refusal shows its catalogue text on its box and aborts.
    void Vd_TipoOper(bool required);
    void Vd_ChAcesso(bool required);
    void Vd_Fornecedor();
    void vd_Lote();
    // The held NF-e of the supplier, series and number typed, at the branch; its key, or empty.
    QString ChavePorNumero();

    void sbtConfirmaClick();
    void sbtConfirmarClick() override { sbtConfirmaClick(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[noreturn]] void refuse(QWidget* box, const QString& text);
    void load(const QString& method, const QList<host::Param>& params,
              nfe::data::TClientDataSet& target);
    host::TNetConnection netLancNFEntrada_{QStringLiteral("netLancNFEntrada")};
    nfe::remote::CallFrame frame_{this};
};
