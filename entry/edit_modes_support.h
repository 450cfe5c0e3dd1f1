#pragma once

// What the edit-mode rules read of the invoice on screen: the list row, the header and the
// branch parameters, each answering empty while its dataset is closed or empty.

#include "entry/lookups.h"
#include "entry/records/field_text.h"
#include "entry/records/lanc_nf_records.h"

#include <QDateTime>
#include <QString>

class QWidget;
namespace host {
class TDBGrid;
}

namespace entry_edit {

class InvoiceView {
public:
    explicit InvoiceView(const TLancNFEntradaRecords& records) : r_(records) {}

    QString row(const char* field) const { return records::FieldText(r_.cdsRomaneioNF, field); }
    QString header(const char* field) const { return records::FieldText(r_.cdsNotaFiscal, field); }
    QString param(const char* field) const { return records::FieldText(r_.cdsParamDFE, field); }
    QDateTime rowDate(const char* field) const { return date(r_.cdsRomaneioNF, field); }
    QDateTime headerDate(const char* field) const { return date(r_.cdsNotaFiscal, field); }

    bool listHasRows() const { return r_.cdsRomaneioNF.Active() && !r_.cdsRomaneioNF.IsEmpty(); }
    // Not blocked, or blocked only until its payable is released ("L"); both of the row's own,
    // as the header may still hold another invoice.
    bool rowNotBlocked() const { return row("IDBLOQUEADO") != u"S" || row("IDDOCFINANC") == u"L"; }
    // The header's operation type while it has one, else the list row's.
    QString operType() const {
        const QString typed = header("CDTIPOOPER");
        return typed.isEmpty() ? row("CDTIPOOPER") : typed;
    }
    // The operation type issues the invoice number itself (IDUTILEMISNF "S").
    bool operTypeIssuesNumber(const TEntryLookups& lookups) const;

private:
    static QDateTime date(const nfe::data::TClientDataSet& ds, const char* field);

    const TLancNFEntradaRecords& r_;
};

// Shows or hides the grid's column of field; a grid without that column is left alone.
void SetColumnVisible(host::TDBGrid* grid, const char* field, bool visible);

// Colours a box as one the system fills (information colour) or one the operator types (window
// colour).
void PaintBox(QWidget* box, bool systemFilled);

} // namespace entry_edit
