#include "platform/host/barcode.h"

#include "platform/data/field.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <stdexcept>

namespace host {

QString CodigoBarra() {
    const QString read =
        dialogs().readBarCode(QStringLiteral("Código de Barras|Leia o código de barras:"));
    if (read.isEmpty())
        return QString();
    const auto& lookup = context().barCodeLookup;
    const QString code = lookup ? lookup(read) : read;
    if (code.isEmpty())
        MensErro(QStringLiteral("Código de barras %1 não cadastrado.").arg(read));
    return code;
}

bool CodigoBarra(nfe::data::TField& field) {
    const QString code = CodigoBarra();
    if (code.isEmpty())
        return false;
    field.SetAsString(code);
    return true;
}

QImage BarCodeImage(const QString& text, const QSize& size) {
    try {
        const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                                          .setMargin(10)
                                          .encode(text.toStdString(), size.width(), size.height());
        QImage image(bits.width(), bits.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < bits.height(); ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < bits.width(); ++x)
                line[x] = bits.get(x, y) ? 0 : 255;
        }
        return image;
    } catch (const std::exception&) {
        return QImage(); // text with characters Code 128 cannot hold
    }
}

} // namespace host
