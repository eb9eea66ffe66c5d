// Painting one dense preview page: an A4 listing page of 60 lines (four columns each), a
// header block and a boleto barcode, onto an image at the preview's zoom levels (whole page
// in a 1000 px high view, 100 %, 200 %, and at 400 % the part a 1600 x 1000 view shows).
//
//   bench_reportpaint
//
// Goal: under 30 ms a page at any zoom.

#include "benchsupport.h"

#include "reports/engine/document.h"
#include "reports/engine/renderer.h"

#include <QImage>
#include <QPainter>

namespace {

using namespace report;

// A Text item whose font defaults to a default-built Font; the caption and title rows pass their
// own.
PageItem text(const QString& name, const QRectF& rect, const QString& value,
              const Font& font = {}) {
    PageItem item;
    item.kind = ElementKind::Text;
    item.name = name;
    item.rect = rect;
    item.text = value;
    item.font = font;
    return item;
}

// Builds one 210 × 297 page straight from positioned items, with no layout run, so only painting
// is measured.
Document listingPage() {
    Document doc;
    doc.name = QStringLiteral("TF_R1");
    doc.pageSize = QSizeF(210, 297);
    doc.pages.resize(1);
    QList<PageItem>& items = doc.pages[0].items;
    const Font title{QStringLiteral("Arial"), 14, true, false, false};
    const Font caption{QStringLiteral("Arial"), 9, true, false, false};
    PageItem header = text(QStringLiteral("Titulo1"), QRectF(10, 10, 190, 9),
                           QStringLiteral("Relação de Pacientes por Plano de Saúde"), title);
    header.align = HAlign::Center;
    header.frame = Frame{true, true, true, true, 0.3, Qt::black, Qt::SolidLine};
    header.background = QColor(235, 235, 235);
    items.append(header);
    items.append(text(QStringLiteral("Data"), QRectF(10, 20, 60, 5),
                      QStringLiteral("Emitido em 14/12/2026 10:30")));
    PageItem page =
        text(QStringLiteral("Pagina"), QRectF(150, 20, 50, 5), QStringLiteral("Pág..: 17 de 203"));
    page.align = HAlign::Right;
    items.append(page);
    const QStringList captions = {QStringLiteral("Código"), QStringLiteral("Paciente"),
                                  QStringLiteral("Telefone"), QStringLiteral("Plano")};
    // Columns abut: 10 + 18 = 28, 28 + 90 = 118, 118 + 32 = 150, and 150 + 50 = 200 ends the
    // 190-wide block.
    const double lefts[] = {10, 28, 118, 150};
    const double widths[] = {18, 90, 32, 50};
    for (int c = 0; c < 4; ++c)
        items.append(text(QStringLiteral("Cab%1").arg(c), QRectF(lefts[c], 27, widths[c], 5),
                          captions[c], caption));
    PageItem rule;
    rule.kind = ElementKind::Line;
    rule.name = QStringLiteral("Linha");
    rule.rect = QRectF(10, 32.5, 190, 0);
    rule.lineWidth = 0.3;
    items.append(rule);
    // Sixty rows 3.9 apart from y 34: the last starts at 34 + 59 × 3.9 = 264.1 and ends at 268,
    // above the barcode at 272.
    for (int row = 0; row < 60; ++row) {
        const double y = 34 + row * 3.9;
        // The code is six digits, zero-padded: row 0 gives 104233.
        const QString values[] = {
            QStringLiteral("%1").arg(104233 + row, 6, 10, QLatin1Char('0')),
            QStringLiteral("Maria da Conceição Araújo Figueiredo %1").arg(row),
            QStringLiteral("(48) 99123-%1").arg(4000 + row),
            QStringLiteral("Unimed Grande Florianópolis")};
        for (int c = 0; c < 4; ++c)
            items.append(text(QStringLiteral("Campo%1").arg(c), QRectF(lefts[c], y, widths[c], 3.9),
                              values[c]));
    }
    PageItem barcode;
    barcode.kind = ElementKind::Barcode;
    barcode.name = QStringLiteral("CodBarras");
    barcode.rect = QRectF(10, 272, 103, 13);
    barcode.text = QStringLiteral("00193377100000135000000001238798777770016818");
    items.append(barcode);
    return doc;
}

// `pxPerMm` device pixels per mm: whole page in a 1000 px high preview, 100 %, 200 %.
void paintPage(benchmark::State& state, double pxPerMm) {
    const Document doc = listingPage();
    // The image is the page in mm times pxPerMm, rounded: the whole-page scale gives 707 × 1000,
    // 100 % gives 794 × 1123, and 200 % gives 1587 × 2245.
    QImage image(qRound(210 * pxPerMm), qRound(297 * pxPerMm), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Filled white each round so the last round's painting is not kept; the painter is ended
        // before the bits are read.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderPage(painter, doc, 0, pxPerMm);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["items"] = static_cast<double>(doc.pages[0].items.size());
}

void BM_PaintPageWhole(benchmark::State& state) {
    // 1000 / 297 px per mm makes the 297 mm page height exactly 1000 px.
    paintPage(state, 1000.0 / 297.0);
}
BENCHMARK(BM_PaintPageWhole)->Unit(benchmark::kMillisecond);

void BM_PaintPage100(benchmark::State& state) {
    // 96 px per inch over 25.4 mm per inch, about 3.78 px per mm, is taken as 100 %.
    paintPage(state, 96.0 / 25.4);
}
BENCHMARK(BM_PaintPage100)->Unit(benchmark::kMillisecond);

void BM_PaintPage200(benchmark::State& state) {
    paintPage(state, 2 * 96.0 / 25.4);
}
BENCHMARK(BM_PaintPage200)->Unit(benchmark::kMillisecond);

// At 400 % the preview shows part of the page: a 1600 x 1000 view on the page's middle.
void BM_PaintPage400View(benchmark::State& state) {
    const Document doc = listingPage();
    // About 15.12 px per mm puts the whole page near 3175 × 4490 px, much larger than the view.
    const double pxPerMm = 4 * 96.0 / 25.4;
    QImage view(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.fill(Qt::white);
        QPainter painter(&view);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Shifts the page so its centre meets the view's: about −787 px across and −1745 px down.
        // The whole page is still passed to renderPage.
        painter.translate(-(210 * pxPerMm - 1600) / 2, -(297 * pxPerMm - 1000) / 2);
        renderPage(painter, doc, 0, pxPerMm);
        painter.end();
        benchmark::DoNotOptimize(view.constBits());
    }
}
BENCHMARK(BM_PaintPage400View)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runWidgetBenchmarks(argc, argv);
}
