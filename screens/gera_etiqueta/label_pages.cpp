/*
 * Places labels with fixed millimetre geometry and paints them. LabelRect gives each slot on a
 * page and BarCodeRect the bar area near the slot's bottom. PrintLabels sets an A4 page with no
 * margins, converts millimetres to device dots and starts a new page after every kPorPagina
 * labels. paintLabel draws the outline, the text lines from the top down, and the bar code with
 * its characters below it.
 */
#include "screens/gera_etiqueta/label_pages.h"

#include "platform/host/barcode.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace label_pages {

namespace {

constexpr qreal kMargin = 10; // page margin, mm
constexpr qreal kWidth = 92;  // a label, mm
constexpr qreal kHeight = 44;
constexpr qreal kColumnGap = 6; // 10 + 92 + 6 + 92 + 10 = 210
// A 46 mm pitch for 44 mm labels leaves 2 mm between rows; six rows end at 10 + 5 × 46 + 44 = 284
// mm, within A4's 297.
constexpr qreal kRowPitch = 46;
constexpr qreal kPadding = 3;
constexpr qreal kBarHeight = 13;
constexpr qreal kBarTextHeight = 4;

QRectF toDevice(const QRectF& mm, qreal dotsPerMm) {
    return QRectF(mm.left() * dotsPerMm, mm.top() * dotsPerMm, mm.width() * dotsPerMm,
                  mm.height() * dotsPerMm);
}

void paintLabel(QPainter& p, int index, const LabelText& l, qreal dpmm) {
    const QRectF box = toDevice(LabelRect(index), dpmm);
    // The outline is 0.2 mm grey, scaled by dots per mm like every other length.
    p.setPen(QPen(Qt::gray, 0.2 * dpmm));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);

    const QRectF inner =
        box.adjusted(kPadding * dpmm, kPadding * dpmm, -kPadding * dpmm, -kPadding * dpmm);
    p.setPen(Qt::black);
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPointSizeF(10);
    title.setBold(true);
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPointSizeF(7.5);
    qreal y = inner.top();
    // Each line is one font height tall, cut with an ellipsis to the inner width, and moves y down
    // by that height.
    const auto line = [&](const QFont& font, const QString& text) {
        p.setFont(font);
        const qreal h = p.fontMetrics().height();
        p.drawText(QRectF(inner.left(), y, inner.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width())));
        y += h;
    };
    line(title, l.produto);
    line(body, QStringLiteral("Código: %1    UN: %2").arg(l.codigo, l.unidade));
    line(body, QStringLiteral("Lote/Sub-Lote: %1    Validade: %2").arg(l.lote, l.validade));
    line(body, QStringLiteral("NF: %1    Série: %2").arg(l.nota, l.serie));
    QFont weight = body;
    weight.setBold(true);
    weight.setPointSizeF(9);
    line(weight, QStringLiteral("Peso: %1").arg(l.peso));

    const QRectF bars = toDevice(BarCodeRect(index), dpmm);
    host::DrawBarCode(p, bars, l.codigoBarras);
    QFont digits(QStringLiteral("DejaVu Sans Mono"));
    digits.setPointSizeF(7.5);
    p.setFont(digits);
    p.drawText(QRectF(bars.left(), bars.bottom(), bars.width(), kBarTextHeight * dpmm),
               Qt::AlignHCenter | Qt::AlignVCenter, l.codigoBarras);
}

} // namespace

QRectF LabelRect(int index) {
    // Index 5 is column 1, row 2, so that label starts 108 mm across (10 + 98) and 102 mm down (10
    // + 92).
    const int column = index % 2, row = index / 2;
    return QRectF(kMargin + column * (kWidth + kColumnGap), kMargin + row * kRowPitch, kWidth,
                  kHeight);
}

QRectF BarCodeRect(int index) {
    const QRectF box = LabelRect(index);
    // The bars start 20 mm above the label's bottom (3 padding, 4 for the text, 13 of bars) and
    // span the width less 3 mm on each side.
    return QRectF(box.left() + kPadding, box.bottom() - kPadding - kBarTextHeight - kBarHeight,
                  box.width() - 2 * kPadding, kBarHeight);
}

void PrintLabels(QPrinter& printer, const QList<LabelText>& labels) {
    // A full page with zero margins makes the millimetre coordinates count from the paper's
    // corner.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter(&printer);
    // At 600 dpi this is about 23.6 dots per mm.
    const qreal dpmm = printer.resolution() / 25.4;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // Labels 12, 24 and so on start a new page, and their slot index restarts at 0.
        if (i > 0 && i % kPorPagina == 0)
            printer.newPage();
        paintLabel(painter, int(i % kPorPagina), labels[i], dpmm);
    }
}

} // namespace label_pages
