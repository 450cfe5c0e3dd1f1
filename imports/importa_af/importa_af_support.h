#pragma once

// What the AF import screen's files share: its catalogue texts, the mark column and the boxes'
// tax-id pictures and colours.

#include "platform/db/query.h"
#include "platform/host/dbctrls/db_grid.h"

#include <QString>
#include <initializer_list>
#include <utility>

class QLineEdit;
class QWidget;

namespace importa_af {

inline const QString kCheck = QStringLiteral("IDCHECK");

// The screen's catalogue text of key.
QString msg(const QString& key);
inline QString msg(const char* key) {
    return msg(QString::fromLatin1(key));
}

// The mark column shows a ticked or empty box instead of "C" or "U".
bool drawMark(host::TDBGrid& grid, QPainter* painter, const QStyleOptionViewItem& option,
              const host::TGridCell& cell);

// A tax id is typed bare until its kind is known, then shown in its kind's picture.
void openTaxId(QLineEdit* box);
void showTaxId(QLineEdit* box, const QString& kind, const QString& taxId);

// Binds the values (an empty text binds NULL when asked) and opens the query.
void openLookup(nfe::db::TADOIBQuery& query,
                std::initializer_list<std::pair<const char*, QString>> values);

// The information colour of a box the system fills; the required colour of one the clerk must.
void paintInfo(QWidget* box);
void paintRequired(QWidget* box, bool required);

} // namespace importa_af
