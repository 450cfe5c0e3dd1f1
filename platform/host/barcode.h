#pragma once

// Bar codes: reading one into a product code at the counter, and drawing the labels' codes.

#include <QImage>
#include <QString>

namespace host {

// Asks for a bar code and answers the product code it stands for (through the host's lookup).
// Empty when the user cancels; an unknown bar code shows an error and stops the action.
QString CodigoBarra();

// A Code 128 image of text, at least size big (for labels); a null image when text cannot be
// encoded.
QImage BarCodeImage(const QString& text, const QSize& size);

} // namespace host
