// Leaving a header field or group runs its check: each editor gets its exit handler, the groups
// of the header get theirs when the focus leaves them for a control outside, and a tab change
// runs the check of the field being left.

#include "entry/lanc_nf_entrada.h"
#include "package/creators.h"
#include "package/module_vars.h"
#include "platform/host/dbctrls/db_edits.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/exit_check.h"
#include "platform/host/guard.h"
#include "platform/host/text_utils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QPointer>
#include <QTimer>
#include <algorithm>

using namespace Cli_dfe99000;

namespace {

bool inside(const QWidget* w, const QWidget* container) {
    return w && container && (w == container || container->isAncestorOf(w));
}

// A group the clerk fills in one go, possibly laid out over several boxes.
using Parts = std::vector<QPointer<QWidget>>;

bool inside(const QWidget* w, const Parts& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [w](const QPointer<QWidget>& part) { return inside(w, part.data()); });
}

// Runs a group's exit once the user has moved the focus from inside it to a control of the
// screen outside it; a focus moved by code (a check sending the user back) does not count. A
// refused exit puts the user back where they left, unless the check chose a field itself.
class GroupExits : public QObject {
public:
    explicit GroupExits(TfrmLancNFEntrada& screen) : QObject(&screen), screen_(&screen) {
        qApp->installEventFilter(this);
    }
    void add(Parts group, std::function<void()> exit) {
        groups_.push_back({std::move(group), std::move(exit)});
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !screen_ || !watched->isWidgetType())
            return false;
        auto* now = static_cast<QWidget*>(watched);
        if (!screen_->isAncestorOf(now))
            return false;
        const QPointer<QWidget> before = last_;
        last_ = now;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byUser = host::movedByUser(reason);
        if (!byUser || !before)
            return false;
        for (const auto& [group, exit] : groups_)
            if (inside(before, group) && !inside(now, group))
                schedule(group, exit, before);
        return false;
    }

private:
    // After the field's own exit has run: it may have refused and sent the user back.
    void schedule(const Parts& group, const std::function<void()>& exit, QPointer<QWidget> left) {
        QTimer::singleShot(0, this, [this, group, exit, left] {
            QWidget* focus = QApplication::focusWidget();
            if (!screen_ || inside(focus, group))
                return;
            screen_->ForgetRefusedField();
            if (host::guard(exit))
                return;
            // A check that named its field has put the clerk there, even when it is where
            // the focus already was.
            if (screen_->LastRefusedField())
                return;
            QWidget* after = QApplication::focusWidget();
            if (left && left->isEnabled() && after == focus)
                left->setFocus(Qt::OtherFocusReason);
        });
    }

    QPointer<TfrmLancNFEntrada> screen_;
    QPointer<QWidget> last_;
    std::vector<std::pair<Parts, std::function<void()>>> groups_;
};

} // namespace

void TfrmLancNFEntrada::installHeaderExits() {
    const std::pair<host::TDBEdit*, void (TfrmLancNFEntrada::*)()> editors[] = {
        {dbeCdEmpresa, &TfrmLancNFEntrada::dbeCdEmpresaExit},
        {dbeCdTipoOper, &TfrmLancNFEntrada::dbeCdTipoOperExit},
        {dbeNrInsJurClie, &TfrmLancNFEntrada::dbeNrInsJurClieExit},
        {dbeNrInsJurNF, &TfrmLancNFEntrada::dbeNrInsJurNFExit},
        {dbeCdFilial, &TfrmLancNFEntrada::dbeCdFilialExit},
        {dbeSerie, &TfrmLancNFEntrada::dbeSerieExit},
        {dbeNumero, &TfrmLancNFEntrada::dbeNumeroExit},
        {dbeModDocFis, &TfrmLancNFEntrada::dbeModDocFisExit},
        {dbdDtEmissao, &TfrmLancNFEntrada::dbdDtEmissaoExit},
        {dbdEntrSaid, &TfrmLancNFEntrada::dbdEntrSaidExit},
        {dbeVrNotaFisc, &TfrmLancNFEntrada::dbeVrNotaFiscExit},
        {dbeChaveAcesso, &TfrmLancNFEntrada::dbeChaveAcessoExit},
        {dbeChavePServ, &TfrmLancNFEntrada::dbeChaveAcessoExit},
        {dbeNrInsJurTran, &TfrmLancNFEntrada::dbeNrInsJurTranExit},
        {dbeForneNFRemessa, &TfrmLancNFEntrada::dbeForneNFRemessaExit},
        {dbeNumNFRemessa, &TfrmLancNFEntrada::dbeNumNFRemessaExit},
    };
    for (const auto& [editor, handler] : editors)
        editor->OnExit = std::bind_front(handler, this);

    auto* groups = new GroupExits(*this);
    // The counterpart's check ends with the duplicate-number check, so its group takes in the
    // series and number typed right after it: the clerk is not told the series is missing on
    // the way to typing it.
    groups->add({grbFornecedor, dbeSerie, dbeNumero}, [this] { grbFornecedorExit(); });
    groups->add({grbDestReme}, [this] { grbDestRemeExit(); });
    groups->add({panEmisData}, [this] { panEmisDataExit(); });
    groups->add({pan}, [this] { panExit(); });
    groups->add({grbNFOrigem}, [this] { grbNFOrigemExit(); });

    // Changing tabs checks the field being left as tabbing out of it would.
    RunExitCheck = [this](QWidget* control) {
        auto* editor = dynamic_cast<host::TDBEdit*>(control);
        if (!editor)
            return;
        if (!editor->UpdateRecord())
            throw host::EAbort();
        if (editor->OnExit)
            editor->OnExit();
    };
}

// ---- the editors' exits

void TfrmLancNFEntrada::dbeCdEmpresaExit() {
    stTodos = QStringLiteral("N");
    // A registration chosen for another company says nothing of this one.
    const QString raw = dbeCdEmpresa->text().trimmed();
    const QString typed = raw.isEmpty() ? QString() : host::Ajusta(raw, 2);
    if (!stInscEsta.isEmpty() &&
        typed != records_.cdsNotaFiscal.FieldByName(QStringLiteral("CDEMPRESA")).AsString())
        stInscEsta.clear();
    Vd_Empresa(false);
    // A company that receives at the branch under more than one state registration is asked
    // which one this invoice comes under; the choice then fills the header's registrations.
    auto& valid = lookups.qryValidEmpr;
    if (!HeaderEditing() || typed.isEmpty() || !stInscEsta.isEmpty() || !valid.Active() ||
        valid.RecordCount() < 2)
        return;
    if (Cli_dfe99250::CriaInscEsta(boImportaAF) && !stInscEsta.isEmpty())
        Vd_Empresa(false);
}

void TfrmLancNFEntrada::dbeCdFilialExit() {
    Vd_FiliEmit();
    if (HeaderEditing() && boModDocFis)
        ModeloPadrao();
}

void TfrmLancNFEntrada::dbeNrInsJurClieExit() {
    Vd_Cliente();
    if (HeaderEditing() && boModDocFis)
        ModeloPadrao();
}

void TfrmLancNFEntrada::dbeSerieExit() {
    Vd_Serie();
}

void TfrmLancNFEntrada::dbeNumeroExit() {
    Vd_Numero();
}

void TfrmLancNFEntrada::dbdDtEmissaoExit() {
    Vd_DataEmiss(false);
}

void TfrmLancNFEntrada::dbdEntrSaidExit() {
    Vd_DataEntr(false, false);
    // The implantation warning, once accepted for this change, is asked again only for another
    // entry date; until then the change itself or the closing asks it.
    const auto& header = records_.cdsNotaFiscal;
    if (header.Active() && header.State() == nfe::data::dsEdit && boAlteraLib &&
        header.FieldByName(QStringLiteral("DTENTRSAID")).AsDateTime().date() != verifiedEntryDate_)
        Verif_Liberacao();
}

void TfrmLancNFEntrada::dbeVrNotaFiscExit() {
    Vd_ValorNF();
}

void TfrmLancNFEntrada::dbeModDocFisExit() {
    Vd_ModDocFisc(false);
}

void TfrmLancNFEntrada::dbeChaveAcessoExit() {
    Vd_ChaveAcesso();
}

void TfrmLancNFEntrada::dbeForneNFRemessaExit() {
    Vd_ForneNFRemessa(false);
}

void TfrmLancNFEntrada::dbeNumNFRemessaExit() {
    Vd_NumeroNFRemessa(false);
}

void TfrmLancNFEntrada::dbeNrInsJurTranExit() {
    vd_Transpor();
}

void TfrmLancNFEntrada::grbDestRemeExit() {
    Vd_DataEmiss(false);
    Vd_DataEntr(false, false);
}
