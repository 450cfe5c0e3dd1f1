/*
 * Merges the AF items as received into one row per AF line and price, plus one row per product. It
 * then relates matched NF-e items to AF deliveries. Reading helpers trim text fields and take
 * numbers as floats. copyRow moves values by field name, so the datasets need only share names.
 * deliveryKey identifies a delivery for the running totals that RelacionaAF keeps across items.
 */
#include "imports/rel_pro_af_nfe/match_rules.h"

#include "contract/af_relation.h"
#include "platform/host/numbers_dates.h"

#include <QDateTime>
#include <QHash>

using nfe::data::TClientDataSet;

namespace rel_pro_af_nfe {

namespace {

QString text(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}
double number(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsFloat();
}
QDateTime moment(const TClientDataSet& ds, const char* field) {
    return ds.FieldByName(QString::fromLatin1(field)).AsDateTime();
}

// Fields that the source lacks are left as the target has them, for example empty on a row just
// appended.
void copyRow(const TClientDataSet& from, TClientDataSet& to) {
    for (int i = 0; i < to.FieldCount(); ++i) {
        nfe::data::TField& f = to.Fields(i);
        if (const nfe::data::TField* source = from.FindField(f.FieldName()))
            f.SetValue(source->Value());
    }
}

// Five codes and the ISO date are joined with "|", for example "01|02|123|M1|P9|<date>". Two rows
// of one delivery therefore give the same key.
QString deliveryKey(const TClientDataSet& ds) {
    QStringList parts;
    for (const char* f : {"CDFILDEST", "CDFILLANC", "NRAUTOFORN", "CDMARCA", "CDPRODUTO"})
        parts << text(ds, f);
    parts << moment(ds, "DTPROGENTAF").toString(Qt::ISODate);
    return parts.join(QLatin1Char('|'));
}

} // namespace

// merged and products are not cleared here. The caller empties them first, or earlier rows stay in
// the totals.
void MergeAF(TClientDataSet& aux, TClientDataSet& merged, TClientDataSet& products) {
    static const char* const kLine[] = {"CDFILDEST", "CDFILLANC", "NRAUTOFORN", "CDPRODUTO",
                                        "CDMARCA"};
    for (aux.First(); !aux.Eof(); aux.Next()) {
        // Rounding to 3 decimals makes 1.2344 and 1.2341 both 1.234, so those rows merge and add
        // their quantities.
        const double price = host::RoundDec(number(aux, "VRPREUNIAF"), 3);
        // Rows of one AF line at different prices stay apart; the first at the same price
        // (to 3 decimals) takes the rest.
        bool found = false;
        // This linear search moves merged's cursor. When found, it is left on the matching row,
        // which the edit below relies on.
        for (merged.First(); !merged.Eof(); merged.Next()) {
            bool same = host::RoundDec(number(merged, "VRPREUNIAF"), 3) == price;
            for (const char* f : kLine)
                same = same && text(merged, f) == text(aux, f);
            if (same) {
                found = true;
                break;
            }
        }
        if (found) {
            merged.Edit();
            for (const char* f : {"QTPROGENTAF", "VRITEMTOTA", "VRITEMDESC"})
                merged.FieldByName(QString::fromLatin1(f))
                    .SetValue(number(merged, f) + number(aux, f));
            merged.Post();
        } else {
            merged.Append();
            copyRow(aux, merged);
            merged.Post();
        }

        const QString product = text(aux, "CDPRODUTO");
        // The first row for a product is copied whole. Later rows only replace brand, AF and date
        // when they plan an earlier delivery, or when the kept date is invalid.
        if (!products.Locate(QStringLiteral("CDPRODUTO"), product)) {
            products.Append();
            copyRow(aux, products);
            products.Post();
        } else {
            const QDateTime incoming = moment(aux, "DTPROGENTAF");
            const QDateTime kept = moment(products, "DTPROGENTAF");
            if (incoming.isValid() && (!kept.isValid() || incoming < kept)) {
                products.Edit();
                for (const char* f : {"CDMARCA", "NRAUTOFORN", "DTPROGENTAF"})
                    products.FieldByName(QString::fromLatin1(f))
                        .SetValue(aux.FieldByName(QString::fromLatin1(f)).Value());
                products.Post();
            }
        }
    }
}

void RelacionaAF(TClientDataSet& items, TClientDataSet& deliveries, TClientDataSet& relations,
                 const QString& branch) {
    // relations is rebuilt from nothing on each call, reusing the dataset when it is already open.
    if (relations.Active())
        relations.EmptyDataSet();
    else
        relations.CreateDataSet();
    // What earlier items of this invoice already took of each delivery.
    QHash<QString, double> taken;
    for (items.First(); !items.Eof(); items.Next()) {
        const QString product = text(items, "CDINFADPROD");
        if (product.isEmpty())
            continue;
        // A null, zero or negative conversion factor counts as 1. For example, an item of 3 with
        // factor 12 brings 36 units.
        double factor = 1;
        if (const nfe::data::TField* f = items.FindField(QStringLiteral("VRFATOCONV")))
            if (!f->IsNull() && f->AsFloat() > 0)
                factor = f->AsFloat();
        QList<nfe::contract::af::OpenDelivery> open;
        QList<int> rows;
        for (deliveries.First(); !deliveries.Eof(); deliveries.Next()) {
            if (text(deliveries, "CDPRODUTO") != product)
                continue;
            // What earlier items took is added to the delivered quantity, so a delivery that is
            // already used up offers nothing to the next item of the product.
            const double already = taken.value(deliveryKey(deliveries));
            open.append({moment(deliveries, "DTPROGENTAF"), number(deliveries, "QTPROGENTAF"),
                         number(deliveries, "QTENTREGUE") + already,
                         number(deliveries, "QTBAIXADA")});
            rows.append(deliveries.RecNo());
        }
        // quantities is read by the same index as open and rows. Entry k is what this item relates
        // to the delivery at rows[k].
        const QList<double> quantities =
            nfe::contract::af::relateQuantities(number(items, "QTITEMPROD") * factor, open);
        for (int k = 0; k < rows.size(); ++k) {
            // Shares at or below the tolerance create no relation and add nothing to the totals.
            if (quantities[k] <= nfe::contract::af::kQuantityTolerance)
                continue;
            // The cursor is moved back to the delivery, since the loop above left it at the end.
            deliveries.SetRecNo(rows[k]);
            const QString key = deliveryKey(deliveries);
            taken[key] += quantities[k];
            const QVariantList keyValues{text(deliveries, "CDFILDEST"),
                                         text(deliveries, "CDFILLANC"),
                                         text(deliveries, "NRAUTOFORN"),
                                         text(deliveries, "CDMARCA"),
                                         product,
                                         deliveries.FieldValue(QStringLiteral("DTPROGENTAF"))};
            // When a second item reaches the same delivery, its share is added to the existing
            // relation instead of adding a row.
            if (relations.Locate(
                    QStringLiteral("CDFILDEST;CDFILLANC;NRAUTOFORN;CDMARCA;CDPRODUTO;DTPROGENTAF"),
                    keyValues)) {
                relations.Edit();
                relations.FieldByName(QStringLiteral("QTNFRELACAF"))
                    .SetValue(number(relations, "QTNFRELACAF") + quantities[k]);
                relations.Post();
                continue;
            }
            relations.Append();
            relations.SetFieldValue(QStringLiteral("CDFILIAL"), branch);
            relations.SetFieldValue(QStringLiteral("CDFILLANC"), text(deliveries, "CDFILLANC"));
            relations.SetFieldValue(QStringLiteral("NRLANCTONF"), QStringLiteral("NOVOCODIGO"));
            relations.SetFieldValue(QStringLiteral("CDFILDEST"), text(deliveries, "CDFILDEST"));
            relations.SetFieldValue(QStringLiteral("NRAUTOFORN"), text(deliveries, "NRAUTOFORN"));
            relations.SetFieldValue(QStringLiteral("CDPRODUTO"), product);
            relations.SetFieldValue(QStringLiteral("CDMARCA"), text(deliveries, "CDMARCA"));
            relations.SetFieldValue(QStringLiteral("DTPROGENTAF"),
                                    deliveries.FieldValue(QStringLiteral("DTPROGENTAF")));
            relations.SetFieldValue(QStringLiteral("QTNFRELACAF"), quantities[k]);
            // The relation's value is the delivery's AF unit price, not the NF-e item's price.
            relations.SetFieldValue(QStringLiteral("VRNFRELACAF"),
                                    number(deliveries, "VRPREUNIAF"));
            relations.SetFieldValue(QStringLiteral("CDFORNECED"), text(items, "CDFORNECED"));
            relations.Post();
        }
    }
}

} // namespace rel_pro_af_nfe
