#include "package/creators.h"

#include "entry/lanc_nf_entrada.h"
#include "imports/import_screens.h"
#include "imports/info_nfe/info_nfe.h"
#include "package/module_vars.h"
#include "platform/host/guard.h"
#include "screens/secondary_screens.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

namespace {

// The hourglass while a screen is built and shown, put back even when creation throws.
class HourglassCursor {
public:
    HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourglassCursor() { QApplication::restoreOverrideCursor(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

// The host's main window holds the MDI area the entry screen lives in.
QMainWindow* hostMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(w);
            main && qobject_cast<QMdiArea*>(main->centralWidget()))
            return main;
    return nullptr;
}

// The active window owns the modal screens, so they open over it.
QWidget* dialogParent() {
    if (Cli_dfe99000::frmLancNFEntrada)
        return Cli_dfe99000::frmLancNFEntrada->window();
    return QApplication::activeWindow();
}

// A screen kept by a form-created flag: built on the first call, reused while the flag holds.
template <typename Form> Form* reuseOrCreate(QPointer<Form>& form, bool& created) {
    if (!created || !form) {
        delete form.data();
        form = new Form(dialogParent());
        created = true;
        // The screen resets its flag when it goes, so the next call builds it again.
        QObject::connect(form.data(), &QObject::destroyed, [&created] { created = false; });
    }
    return form.data();
}

} // namespace

namespace Cli_dfe99000 {

void CriaLancNFEntrada() {
    {
        HourglassCursor hourglass;
        QMainWindow* main = hostMainWindow();
        if (!boIdCriado || !frmLancNFEntrada) {
            frmLancNFEntrada = new TfrmLancNFEntrada();
            if (main) {
                auto* mdi = static_cast<QMdiArea*>(main->centralWidget());
                QMdiSubWindow* sub = mdi->addSubWindow(frmLancNFEntrada);
                // The screen has more to show than any window holds: it takes the whole area,
                // before it shows, so that a place the host remembers wins over this one.
                sub->setGeometry(mdi->viewport()->rect());
            }
            boIdCriado = true;
        }
        TfrmLancNFEntrada* form = frmLancNFEntrada.data();
        QWidget* frame = form->parentWidget() ? form->parentWidget() : form;
        form->show();
        frame->show();
        const QSize screen =
            QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
        if (screen == QSize(640, 480))
            frame->showMaximized();
    }

    TfrmLancNFEntrada* form = frmLancNFEntrada.data();
    if (host::ModuFili() && !form->isListOpen()) {
        form->GetParamDFE(form->branchCode());
        if (!Cli_dfe99300::CriaFiltroNFEntrada()) {
            (form->parentWidget() ? form->parentWidget() : form)->close();
            return;
        }
        form->followFilter();
    }
}

} // namespace Cli_dfe99000

namespace Cli_dfe99100 {
QChar CriaErros() {
    std::unique_ptr<TfrmErros> form;
    {
        HourglassCursor hourglass;
        form.reset(new TfrmErros(dialogParent()));
        frmErros = form.get();
    }
    form->exec();
    return chResult;
}
} // namespace Cli_dfe99100

namespace Cli_dfe99200 {
QVariant CriaImportaAF(const QString& filiOrigem) {
    stFiliOrigem = filiOrigem;
    TfrmImportaAF* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmImportaAF, boIdCriado);
    }
    form->exec();
    return astLancamento;
}
} // namespace Cli_dfe99200

namespace Cli_dfe99220 {
QVariant CriaImportaNFe() {
    TfrmImportaNFe* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmImportaNFe, boIdCriado);
    }
    boConfirma = false;
    form->FormCreate();
    form->exec();
    return astLancNFE;
}
} // namespace Cli_dfe99220

namespace Cli_dfe99230 {
QVariant CriaRelProAFNFe(const QVariant& itNFe, const QVariant& itAF) {
    oleItNFe = itNFe;
    oleItAF = itAF;
    boControleFecha = true;
    boPrimVez = true;
    // This screen leaves the cursor alone and opens maximised.
    TfrmRelProAFNFe* form = reuseOrCreate(frmRelProAFNFe, boIdCriado);
    form->setWindowState(Qt::WindowMaximized);
    form->exec();
    return astLancamento;
}
} // namespace Cli_dfe99230

namespace Cli_dfe99240 {
void CriaInfoNFe() {
    TfrmLancNFEntrada* entry = Cli_dfe99000::frmLancNFEntrada.data();
    if (!entry)
        return;
    TfrmInfoNFE* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmInfoNFE, boIdCriado);
    }
    form->Prepara(entry->Records().cdsNotaFiscal, entry->stDtHrDanfe);
    form->exec();
}
} // namespace Cli_dfe99240

namespace Cli_dfe99250 {
bool CriaInscEsta(bool impAf) {
    boImpAf = impAf;
    boRetorno = true;
    TfrmInscEsta* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmInscEsta, boIdCriado);
        form->setWindowState(Qt::WindowNoState);
    }
    form->exec();
    return boRetorno;
}
} // namespace Cli_dfe99250

namespace Cli_dfe99300 {
bool CriaFiltroNFEntrada() {
    {
        HourglassCursor hourglass;
        // The filter works for the entry screen: without one there is nothing to filter.
        if (!Cli_dfe99000::frmLancNFEntrada)
            return boConfirma = false;
        if (!frmFiltroNFEntrada)
            frmFiltroNFEntrada =
                new TfrmFiltroNFEntrada(*Cli_dfe99000::frmLancNFEntrada, dialogParent());
    }
    boConfirma = frmFiltroNFEntrada->exec() == QDialog::Accepted;
    return boConfirma;
}
} // namespace Cli_dfe99300

namespace Cli_dfe99400 {
void CriaReplicDocNF(const QString& filial, const QString& filiLanc, const QString& lancamento,
                     const QDateTime& inicial, const QDateTime& final, bool show) {
    stFilial = filial;
    stFiliLanc = filiLanc;
    stLancamento = lancamento;
    dtInicial = inicial;
    dtFinal = final;
    boShow = show;
    if (!show) {
        // Building the screen does the work; it is not shown and the cursor is left alone.
        if (!frmReplicDoc)
            frmReplicDoc = new TfrmReplicDoc(dialogParent());
        return;
    }
    {
        HourglassCursor hourglass;
        if (!frmReplicDoc)
            frmReplicDoc = new TfrmReplicDoc(dialogParent());
    }
    frmReplicDoc->exec();
}
} // namespace Cli_dfe99400

namespace Cli_dfe99500 {
void CriaVisErroLancEntr(const QString& tipoErro, const QString& cdProduto) {
    stTipoErro = tipoErro;
    stCdProduto = cdProduto;
    TfrmVisErroLancEntr* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmVisErroLancEntr, boIdCriado);
    }
    form->exec();
}
} // namespace Cli_dfe99500

namespace Cli_dfe99600 {
void CriaConsisteAF() {
    std::unique_ptr<TfrmConsisteAF> form;
    {
        HourglassCursor hourglass;
        form.reset(new TfrmConsisteAF(dialogParent()));
        frmConsisteAF = form.get();
    }
    form->exec();
}
} // namespace Cli_dfe99600

namespace Cli_dfe99700 {
void CriaConheTransp(bool alteraDoc) {
    boAlteraDoc = alteraDoc;
    auto form = std::make_unique<TfrmConheTransp>(dialogParent());
    frmConheTransp = form.get();
    form->exec();
}
} // namespace Cli_dfe99700

namespace Cli_dfe99800 {
bool CriaAlmoLocal() {
    {
        HourglassCursor hourglass;
        if (!frmAlmoLocal)
            frmAlmoLocal = new TfrmAlmoLocal(dialogParent());
    }
    // The picker sets boConfirma only when it wrote a warehouse and location into the header.
    frmAlmoLocal->exec();
    return boConfirma;
}
} // namespace Cli_dfe99800

namespace Cli_dfe99900 {
void CriaProdNFAF() {
    TfrmProdNFAF* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmProdNFAF, boStCriado);
    }
    form->exec();
    form->setWindowState(Qt::WindowNoState);
}
} // namespace Cli_dfe99900

namespace Cli_dfe99010 {
void CpfCnpj(const QString& fieldName, QWidget* control, const QString& caption,
             const QString& cpfCnpj) {
    stCaption = caption;
    stCPFCNPJ = cpfCnpj;
    auto form = std::make_unique<TfrmCpfCnpj>(control ? control->window() : dialogParent());
    frmCpfCnpj = form.get();
    if (Cli_dfe99000::frmLancNFEntrada)
        form->SetField(
            Cli_dfe99000::frmLancNFEntrada->Records().cdsNotaFiscal.FindField(fieldName));
    if (control)
        form->PlaceOver(control);
    form->exec();
}
} // namespace Cli_dfe99010

namespace Cli_dfe99950 {
void CriaGeraEtiq() {
    // The invoice just closed and the items the clerk chose to relabel, from the entry screen.
    TNotaEtiqueta nota;
    nfe::data::TClientDataSet* regera = nullptr;
    if (TfrmLancNFEntrada* entry = Cli_dfe99000::frmLancNFEntrada.data()) {
        const nfe::data::TClientDataSet& header = entry->Records().cdsNotaFiscal;
        const auto text = [&header](const char* field) {
            return header.Active() && !header.IsEmpty()
                       ? header.FieldByName(QString::fromLatin1(field)).AsString().trimmed()
                       : QString();
        };
        nota = {text("CDFILIAL"), QString(), text("NRLANCTONF"), text("NRNOTAFISC"),
                text("CDSERIEENTR")};
        const nfe::data::TClientDataSet& branch = entry->lookups.qryFiliRece.DataSet();
        if (branch.Active() && !branch.IsEmpty())
            nota.nomeFilial = branch.FieldByName(QStringLiteral("NMFILIAL")).AsString().trimmed();
        regera = &entry->cdsEtiqRegera;
    }
    TfrmGeraEtiqueta* form;
    {
        HourglassCursor hourglass;
        form = reuseOrCreate(frmGeraEtiqueta, boIdCriado);
    }
    // An invoice with nothing to label has been told so; the closing goes on without the screen.
    if (host::guard([&] { form->FormCreate(nota, regera); }))
        form->exec();
    form->setWindowState(Qt::WindowNoState);
}
} // namespace Cli_dfe99950
