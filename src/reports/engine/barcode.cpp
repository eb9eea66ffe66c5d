#include "reports/engine/barcode.h"

#include <QPainter>
#include <QPainterPath>

#include <zint.h>

#include <memory>

namespace report {

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

int symbology(BarcodeType type) {
    switch (type) {
    case BarcodeType::Interleaved2of5:
        return BARCODE_C25INTER;
    case BarcodeType::QrCode:
        return BARCODE_QRCODE;
    case BarcodeType::Code128:
        return BARCODE_CODE128;
    }
    return BARCODE_CODE128;
}

} // namespace

BarcodeShapes barcodeShapes(BarcodeType type, const QString& data) {
    BarcodeShapes shapes;
    if (data.isEmpty()) {
        shapes.error = QStringLiteral("O código de barras está vazio.");
        return shapes;
    }
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        shapes.error = QStringLiteral("Não foi possível gerar o código de barras.");
        return shapes;
    }
    symbol->symbology = symbology(type);
    // The engine prints the human-readable line itself, in the layout's font.
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->whitespace_height = 0;
    symbol->border_width = 0;
    symbol->output_options |= BARCODE_NO_QUIET_ZONES;
    // Interleaved 2 of 5 takes digits only: no check digit is added (option_2 0), as the
    // boleto's 44 digits already carry theirs. An odd number of digits gets a leading zero
    // from libzint 2.11, so the bars hold the data with that zero in front.
    // QR and Code 128 read the text as UTF-8; libzint picks the symbol's own character set.
    if (type != BarcodeType::Interleaved2of5)
        symbol->input_mode = UNICODE_MODE;
    const QByteArray bytes = data.toUtf8();
    const int encoded =
        ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                        static_cast<int>(bytes.size()));
    if (encoded >= ZINT_ERROR) {
        switch (type) {
        case BarcodeType::Interleaved2of5:
            shapes.error =
                QStringLiteral("O código de barras \"%1\" deve conter só dígitos.").arg(data);
            break;
        case BarcodeType::QrCode:
        case BarcodeType::Code128:
            shapes.error =
                QStringLiteral("O texto \"%1\" não pode ser representado neste código de barras.")
                    .arg(data);
            break;
        }
        if (encoded == ZINT_ERROR_TOO_LONG)
            shapes.error =
                QStringLiteral("O texto \"%1\" é longo demais para o código de barras.").arg(data);
        return shapes;
    }
    if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector ||
        symbol->vector->width <= 0 || symbol->vector->height <= 0) {
        shapes.error = QStringLiteral("Não foi possível gerar o código de barras.");
        return shapes;
    }
    const double width = symbol->vector->width;
    const double height = symbol->vector->height;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next) {
        // Only the foreground colour: the symbologies used here draw no coloured parts.
        if (r->colour != -1 && r->colour != 7)
            continue;
        shapes.rects.append(
            QRectF(r->x / width, r->y / height, r->width / width, r->height / height));
    }
    return shapes;
}

void drawBarcode(QPainter& painter, const QRectF& target, BarcodeType type, const QString& data) {
    const BarcodeShapes shapes = barcodeShapes(type, data);
    if (shapes.rects.isEmpty() || target.isEmpty())
        return;
    QRectF box = target;
    if (type == BarcodeType::QrCode) {
        // A QR symbol stays square, centred in its rectangle.
        const double side = qMin(target.width(), target.height());
        box = QRectF(0, 0, side, side);
        box.moveCenter(target.center());
    }
    // One path for all shapes: neighbouring modules meet without antialiased seams.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& r : shapes.rects)
        path.addRect(box.x() + r.x() * box.width(), box.y() + r.y() * box.height(),
                     r.width() * box.width(), r.height() * box.height());
    painter.fillPath(path, painter.pen().color());
}

} // namespace report
