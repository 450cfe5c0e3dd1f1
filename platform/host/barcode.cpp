/*
 * Reads bar codes through the host dialogs and renders Code 128 symbols with ZXing, either as a
 * grayscale image or as filled rectangles on a QPainter. Reading may map the scanned text through
 * the context's barCodeLookup. Rendering reports text it cannot encode with an empty image or
 * false rather than an exception.
 */
#include "platform/host/barcode.h"

#include "platform/data/field.h"
#include "platform/host/context.h"
#include "platform/host/dialogs.h"

#include <QPainter>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <stdexcept>

namespace host {

QString CodigoBarra() {
    const QString read =
        dialogs().readBarCode(QStringLiteral("Código de Barras|Leia o código de barras:"));
    // An empty read returns at once, with no error message.
    if (read.isEmpty())
        return QString();
    const auto& lookup = context().barCodeLookup;
    // Without a lookup the scanned text is returned as read. When a lookup returns empty, the
    // clerk is shown an error and the empty code still goes back to the caller.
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
        // The encoder may return a matrix of a different size than requested, so the image takes
        // the matrix's own dimensions.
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

bool DrawBarCode(QPainter& painter, const QRectF& target, const QString& text) {
    constexpr int kQuietModules = 10;
    ZXing::BitMatrix bits;
    try {
        // Width 0: one pixel per module, the symbol's own width.
        bits = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128)
                   .setMargin(0)
                   .encode(text.toStdString(), 0, 1);
    } catch (const std::exception&) {
        return false;
    }
    if (bits.width() <= 0)
        return false;
    // Spreads the target width over the symbol plus ten quiet modules on each side. Example: a
    // 100-module symbol in a 240-pixel target gives 2-pixel modules, with the first bar 20 pixels
    // in.
    const qreal module = target.width() / (bits.width() + 2 * kQuietModules);
    painter.save();
    // With antialiasing off, adjacent rectangles meet without blended edges.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int x = 0; x < bits.width();) {
        if (!bits.get(x, 0)) {
            ++x;
            continue;
        }
        int end = x;
        // Each run of consecutive dark modules becomes one rectangle, so a wide bar is drawn in
        // one piece.
        while (end < bits.width() && bits.get(end, 0))
            ++end;
        painter.drawRect(QRectF(target.left() + (kQuietModules + x) * module, target.top(),
                                (end - x) * module, target.height()));
        x = end;
    }
    painter.restore();
    return true;
}

} // namespace host
