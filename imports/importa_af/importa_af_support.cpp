/*
 * Helpers the AF import screen's files share: catalogue texts from the screen's own section, the
 * mark column's drawing, tax-id box masks, lookup queries bound by parameter name, and box
 * background colours. Each function works only on the widget or query passed in and keeps no state
 * of its own.
 */
#include "imports/importa_af/importa_af_support.h"

#include "imports/check_column.h"
#include "messages/catalog.h"
#include "package/lookup_db.h"
#include "platform/host/dbctrls/db_mask_edit.h"
#include "platform/host/tax_ids.h"
#include "platform/host/text_utils.h"

#include <QLineEdit>

namespace importa_af {

QString msg(const QString& key) {
    return messages::catalog(QStringLiteral("TfrmImportaAF"), QStringLiteral("msgPadrao")).Msg(key);
}

bool drawMark(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
              const host::TGridCell& cell) {
    // Delegates to the shared check-column painter, with kCheck as the field and "C" as the value
    // it compares against.
    return imports::DrawCheckColumn(grid, painter, option, cell, kCheck, QStringLiteral("C"));
}

void openTaxId(QLineEdit* box) {
    box->setInputMask(
        host::parseEditMask(host::PictPess(QStringLiteral("I")) + QStringLiteral(";0; "))
            .qtInputMask);
}

void showTaxId(QLineEdit* box, const QString& kind, const QString& taxId) {
    // The mask is cleared first so the formatted text, with its picture's punctuation, is not
    // forced back through the bare typing mask set by openTaxId.
    box->setInputMask(QString());
    box->setText(host::FormatMaskText(host::PictPess(kind), taxId.trimmed()));
}

void openLookup(nfe::db::TADOIBQuery& query,
                std::initializer_list<std::pair<const char*, QString>> values) {
    query.Close();
    query.SetDatabase(nfe::package::lookupDb());
    for (const auto& [name, value] : values)
        query.ParamByName(QString::fromLatin1(name)).AsString = value;
    query.Open();
}

void paintInfo(QWidget* box) {
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, box->style()->standardPalette().color(QPalette::ToolTipBase));
    box->setPalette(palette);
}

void paintRequired(QWidget* box, bool required) {
    QPalette palette = box->palette();
    const QPalette standard = box->style()->standardPalette();
    palette.setColor(QPalette::Base,
                     required ? QColor(0xFF, 0xFF, 0xC0) : standard.color(QPalette::Base));
    box->setPalette(palette);
}

} // namespace importa_af
