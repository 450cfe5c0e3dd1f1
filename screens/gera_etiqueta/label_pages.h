#pragma once

// The printed labels: A4 pages of twelve labels (two columns of six), each with the product, its
// code and unit, batch and validity, invoice and series, the weight in pt_BR and the label's bar
// code as a Code 128 symbol with its 23 characters written below it.

#include <QList>
#include <QRectF>
#include <QString>

class QPainter;
class QPrinter;

namespace label_pages {

// What one label shows, already formatted.
struct LabelText {
    QString produto, codigo, unidade, lote, validade, nota, serie, peso, codigoBarras;
};

inline constexpr int kPorPagina = 12;

// Where label `index` (0 to kPorPagina - 1) of a page sits, in millimetres from the page's top
// left corner; and where its bar code sits.
QRectF LabelRect(int index);
QRectF BarCodeRect(int index);

// Prints the labels in order, kPorPagina to an A4 page.
void PrintLabels(QPrinter& printer, const QList<LabelText>& labels);

} // namespace label_pages
