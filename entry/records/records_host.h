#pragma once

// What the invoice records ask of the screen that shows them: which control has the focus, which
// tab is open, the operation type in force, and the few screen actions a new record triggers. The
// entry screen implements it; tests hand in a scripted one. The defaults describe a screen with
// nothing focused and no operation type chosen.

#include <QString>
#include <optional>

class TRecordsHost {
public:
    virtual ~TRecordsHost() = default;

    // objectName of the control that has the focus ("dbgContaPagar"...), empty when none.
    virtual QString ActiveControlName() const { return {}; }
    // objectName of the open tab of pgcPadrao ("tshVencimento"...).
    virtual QString ActivePageName() const { return {}; }
    // The branch typed in medCdFilial.
    virtual QString BranchBoxText() const { return {}; }
    // Element `index` of the operation-type attribute vector.
    virtual QString TipoOper(int index) const {
        Q_UNUSED(index);
        return {};
    }
    // True when the product carries no error of the last closing attempt.
    virtual bool ResultErroItem(const QString& product) const {
        Q_UNUSED(product);
        return true;
    }
    // True when the invoice returns or complements an origin document.
    virtual bool DevolucaoOrigem() const { return false; }
    // Set by the access-key check of the NF-e import screen.
    virtual bool NFeKeyFlag() const { return false; }

    // Puts code in dbeCdTipoOper and reopens qryTipoOperac; the type's IDORIGDESTOP when found.
    virtual std::optional<QString> OpenTipoOperac(const QString& code) {
        Q_UNUSED(code);
        return std::nullopt;
    }
    virtual void FocusControl(const QString& name) { Q_UNUSED(name); }
    virtual void FocusGridColumn(const QString& grid, const QString& field) {
        Q_UNUSED(grid);
        Q_UNUSED(field);
    }
    // A new header was started: the screen forgets the documents an import left behind.
    virtual void NewHeaderStarted() {}
    // Reopens qryInscrEstad for the header's company and state registration.
    virtual void OpenInscrEstad(const QString& company, const QString& registration) {
        Q_UNUSED(company);
        Q_UNUSED(registration);
    }
    // The item grids show `field` in their discount column.
    virtual void ShowDiscountColumn(const QString& field) { Q_UNUSED(field); }
    // Generates the payables of the invoice.
    virtual void GravaVencimento() {}
    // The payables rules of an instalment being posted or deleted (they throw to refuse).
    virtual void ContaPagarBeforePost() {}
    virtual void ContaPagarBeforeDelete() {}
    // The operation type typed in the header's type box.
    virtual QString TipoOperCode() const { return {}; }
    // The check of a related document being posted (it throws to refuse).
    virtual void Vd_ItemNotaFisc() {}
    // The related-entry column of the related-document grids takes typing only while a row is
    // being written.
    virtual void RelatedEntryColumnEditable(bool editable) { Q_UNUSED(editable); }

    // ---- the item and item-tax rules of the screen; each throws to refuse.
    virtual void ItemProdutoBeforeInsert() {}
    virtual void ItemProdutoAfterInsert() {}
    virtual void ItemProdutoBeforePost() {}
    virtual void ItemProdutoAfterPost() {}
    virtual void ItemProdutoAfterCancel() {}
    virtual void ItemProdutoBeforeDelete() {}
    virtual void ItemProdutoAfterScroll() {}
    virtual void TrabItProImposBeforePost() {}
    virtual void TrabImposNFTotBeforePost() {}
    virtual void TrabImposNFTotAfterPost() {}
};
