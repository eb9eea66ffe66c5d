/*
 * Builds the mailing-label layout and the rows it prints. labelLayout makes one Detail band per
 * label, placed in three page columns. Each band holds the patient's name, street, district and
 * city, and on its last line the state and postal code, all read from the "Etiq" source. labelRows
 * reads the patients by code in batches and keeps their values in a hash keyed by code. It then
 * emits rows by walking the caller's list, so output order and repeats follow that list rather
 * than the database. Cancellation is checked before each batch and progress is reported after it.
 */
#include "reports/catalogue/labels.h"

#include "reports/catalogue/reportrows.h"

#include <QHash>

namespace catalogue {

namespace {

using report::Element;
using report::ElementKind;

// Places on a label, in mm from its top-left corner. The sheet's labels are 66.7 mm apart
// with 63.5 mm of text, but the third column starts at 147.0 mm of a 210 mm sheet: its label
// and text end at the sheet's edge, and the other columns keep the same width.
constexpr double kThirdColumn = 147.0;
// 210 − 147 = 63 mm, the width given to every column.
constexpr double kLabelWidth = 210.0 - kThirdColumn;
constexpr double kTextLeft = 1.588;
// 63 − 1.588 = 61.412 mm of text after the inner left offset.
constexpr double kTextWidth = kLabelWidth - kTextLeft;
constexpr double kLineHeight = 4.0;

// A Text element prints `content` as it is. Any other kind reads `content` as a field of the label
// source, e.g. "Etiq.Nome".
Element labelText(const QString& name, ElementKind kind, double x, double y, double width,
                  const QString& content) {
    Element e;
    e.name = name;
    e.kind = kind;
    e.rect = QRectF(x, y, width, kLineHeight);
    if (kind == ElementKind::Text)
        e.text = content;
    else
        e.expression = QString::fromLatin1(LabelSource) + QLatin1Char('.') + content;
    e.font.family = QStringLiteral("Arial");
    e.font.pointSize = 8;
    return e;
}

} // namespace

report::Layout labelLayout() {
    report::Layout layout;
    layout.name = QStringLiteral("RBEtiqCli");
    report::PageSetup& page = layout.page;
    page.paper = QStringLiteral("A4");
    page.marginTop = 12.7;
    page.marginBottom = 6.35;
    page.marginLeft = 4.826;
    page.marginRight = 0;
    // Columns start at 4.826, 76.0 and 147.0 mm from the sheet's left edge.
    page.columnLefts = {0, 76.0 - 4.826, kThirdColumn - 4.826};
    page.columnWidth = kLabelWidth;
    page.acrossFirst = true;
    page.documentName = QStringLiteral("Impressão de Etiquetas");

    report::Band label;
    label.name = QStringLiteral("Etiqueta");
    label.kind = report::BandKind::Detail;
    label.source = QString::fromLatin1(LabelSource);
    label.height = 25.4;
    // A label's lines are kept together rather than split across a break.
    label.keepTogether = true;
    const ElementKind field = ElementKind::Field;
    const ElementKind text = ElementKind::Text;
    // Five lines about 4.76 mm apart. On the last line the postal code runs to 63 − 43.921 =
    // 19.079 mm wide, so it ends flush with the other lines' right edge.
    label.elements = {labelText(QStringLiteral("DBNome"), field, kTextLeft, 1.588, kTextWidth,
                                QStringLiteral("Nome")),
                      labelText(QStringLiteral("DBEndereco"), field, kTextLeft, 6.35, kTextWidth,
                                QStringLiteral("Endereco")),
                      labelText(QStringLiteral("DBBairro"), field, kTextLeft, 11.113, kTextWidth,
                                QStringLiteral("Bairro")),
                      labelText(QStringLiteral("DBCidade"), field, kTextLeft, 15.875, kTextWidth,
                                QStringLiteral("Cidade")),
                      labelText(QStringLiteral("LBUF"), text, kTextLeft, 20.638, 7.144 - kTextLeft,
                                QStringLiteral("UF:")),
                      labelText(QStringLiteral("DBEstado"), field, 7.144, 20.638, 36.513 - 7.144,
                                QStringLiteral("Estado")),
                      labelText(QStringLiteral("LBCEP"), text, 36.513, 20.638, 43.921 - 36.513,
                                QStringLiteral("CEP:")),
                      labelText(QStringLiteral("DBCEP"), field, 43.921, 20.638,
                                kTextLeft + kTextWidth - 43.921, QStringLiteral("CEP"))};
    layout.bands = {label};
    return layout;
}

std::optional<std::shared_ptr<report::MemorySource>>
labelRows(TDM& dm, const QStringList& codes, const std::function<void(int, int)>& progress,
          const std::function<bool()>& cancelled) {
    constexpr int kBatch = 500;
    const int total = static_cast<int>(codes.size());
    // Each code's address, looked up by code: two patients of one name keep their own.
    QHash<QString, QVariantList> byCode;
    // For example, 1200 codes are read in batches of 500, 500 and 200, and progress reports 500,
    // 1000 and 1200 out of 1200.
    for (int start = 0; start < total; start += kBatch) {
        // Cancelling returns nullopt and discards whatever was read so far.
        if (cancelled && cancelled())
            return std::nullopt;
        const QStringList batch = codes.mid(start, kBatch);
        QVariantList params;
        for (const QString& code : batch)
            params << code;
        // There is one "?" placeholder per code in this batch, bound in the same order as params.
        const QString sql =
            QStringLiteral("SELECT PAC_CODPACIENTE, PAC_PACIENTE, PAC_ENDERECO, PAC_BAIRRO, "
                           "PAC_CIDADE, PAC_ESTADO, PAC_CEP FROM PACIENTE WHERE "
                           "PAC_CODPACIENTE IN (") +
            QStringList(batch.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
            QLatin1Char(')');
        const auto read = readRows(dm, QStringLiteral("Lidos"), sql, params);
        if (!read)
            return std::nullopt;
        const report::MemorySource& rows = **read;
        for (int r = 0; r < rows.rowCount(); ++r) {
            QVariantList values;
            // The order of these values must match the label source's fields, from Nome to CEP,
            // because each row is appended as a list.
            for (const char* f : {"PAC_PACIENTE", "PAC_ENDERECO", "PAC_BAIRRO", "PAC_CIDADE",
                                  "PAC_ESTADO", "PAC_CEP"})
                values << rows.value(r, QString::fromLatin1(f)).toString();
            // A code repeated within a batch is stored once here; the final loop still emits one
            // label per occurrence.
            byCode.insert(rows.value(r, QStringLiteral("PAC_CODPACIENTE")).toString(), values);
        }
        if (progress)
            progress(qMin(start + kBatch, total), total);
    }
    auto labels = std::make_shared<report::MemorySource>(
        QString::fromLatin1(LabelSource),
        QStringList{QStringLiteral("Nome"), QStringLiteral("Endereco"), QStringLiteral("Bairro"),
                    QStringLiteral("Cidade"), QStringLiteral("Estado"), QStringLiteral("CEP")});
    // Reserving the total is an upper bound, since codes with no patient add no row.
    labels->reserve(total);
    // Walking the caller's list rather than the hash restores the given order. With no codes at
    // all, the result is an empty source and progress is never called.
    for (const QString& code : codes) {
        const auto it = byCode.constFind(code);
        if (it != byCode.constEnd())
            labels->appendRow(*it);
    }
    return labels;
}

} // namespace catalogue
