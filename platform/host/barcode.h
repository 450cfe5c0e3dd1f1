#pragma once

// Bar codes: reading one into a product code at the counter, and drawing the labels' codes.

#include <QImage>
#include <QString>

namespace nfe::data {
class TField;
}

namespace host {

// Asks for a bar code and answers the product code it stands for (through the host's lookup).
// Empty when the user cancels; an unknown bar code shows an error and stops the action.
QString CodigoBarra();
// The same written into field (the item's product code); false when nothing was read.
bool CodigoBarra(nfe::data::TField& field);

// A Code 128 image of text, at least size big (for labels); a null image when text cannot be
// encoded.
QImage BarCodeImage(const QString& text, const QSize& size);

} // namespace host
