#pragma once

// Bar codes: reading one into a product code at the counter, and drawing the labels' codes.

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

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

// Draws text as a Code 128 symbol filling target (device units), its bars as filled rectangles
// so a PDF keeps them sharp at any resolution, with a quiet zone of ten modules on each side
// inside target. False (nothing drawn) when text cannot be encoded.
bool DrawBarCode(QPainter& painter, const QRectF& target, const QString& text);

} // namespace host
