/*
 * Builds the prescription-style form by taking the shared fixed-listing layout and reshaping its
 * bands, then fills it through a report engine. documentFormLayout starts from a listing with no
 * columns and no group, so its header block keeps the clinic's record and the title but has no
 * caption row. The detail band becomes one wrapped line per entry of the form's lines, the summary
 * holds the professional's name and registration, and the page footer keeps only its rule.
 * documentReport binds the clinic's rows and the lines to that layout and then sets texts by
 * element name, so those names must match the ones given in the layout.
 */
#include "reports/catalogue/documentform.h"

#include "reports/catalogue/fixedlisting.h"
#include "reports/catalogue/reportrows.h"

namespace catalogue {

namespace {

// The lines' source and field.
constexpr auto kLinesSource = "Itens";

// Every element of the form uses the fixed font at 10 points, the same font the fixed listing's
// header is laid out with.
report::Element courier(const QString& name, report::ElementKind kind, const QRectF& rect,
                        bool bold, report::HAlign align) {
    report::Element e;
    e.name = name;
    e.kind = kind;
    e.rect = rect;
    e.font.family = QStringLiteral("Courier New");
    e.font.pointSize = 10;
    e.font.bold = bold;
    e.align = align;
    return e;
}

// One line tall and centred across the width passed in, which is the whole printable width; the
// text stays empty here and is set later by name.
report::Element centredBold(const QString& name, double y, double width) {
    return courier(name, report::ElementKind::Text, QRectF(0, y, width, LineHeight), true,
                   report::HAlign::Center);
}

} // namespace

report::Layout documentFormLayout() {
    FixedListing listing;
    listing.reportName = QStringLiteral("Relatorio1");
    listing.title = QStringLiteral("RECEITA MÉDICA");
    report::Layout layout = fixedListingLayout(listing);
    // The fixed listing names its title "Titulo". It is renamed so that documentReport can address
    // it as "Titulo1". If no such element exists, nothing is renamed.
    if (report::Element* title = layout.element(QStringLiteral("Titulo")))
        title->name = QStringLiteral("Titulo1");
    const double width = layout.printable().width();
    for (report::Band& band : layout.bands) {
        switch (band.kind) {
        case report::BandKind::Detail: {
            // One item a line, wrapped and growing with its text.
            band.name = QStringLiteral("QRStringsBand1");
            band.source = QString::fromLatin1(kLinesSource);
            band.keepTogether = false;
            band.stretch = true;
            report::Element line =
                courier(QStringLiteral("Linha"), report::ElementKind::Field,
                        QRectF(10.3, 0, 169.3, LineHeight), false, report::HAlign::Left);
            line.expression = QStringLiteral("Linha");
            line.wordWrap = true;
            line.stretch = true;
            band.elements = {line};
            band.height = LineHeight;
            break;
        }
        case report::BandKind::Summary:
            // These replace the summary's record count and its closing rule. The band's first line
            // stays blank, so in a band three lines tall the name prints on the second line and
            // the registration on the third.
            band.elements = {centredBold(QStringLiteral("Medico"), LineHeight, width),
                             centredBold(QStringLiteral("CRM"), 2 * LineHeight, width)};
            band.height = 3 * LineHeight;
            break;
        case report::BandKind::PageFooter:
            // Only the rule.
            band.elements.removeIf([](const report::Element& e) {
                return e.kind == report::ElementKind::Text && !e.text.startsWith(QLatin1Char('-'));
            });
            band.height = LineHeight;
            break;
        default:
            break;
        }
    }
    // Overwrites the document name, which fixedListingLayout had set from the title.
    layout.page.documentName = QStringLiteral("Relatório");
    return layout;
}

std::optional<report::ReportEngine> documentReport(TDM& dm, const DocumentForm& form) {
    auto company = companyRows(dm);
    if (!company)
        return std::nullopt;
    report::ReportEngine engine(documentFormLayout());
    engine.addSource(*company);
    engine.addSource(report::stringListSource(QString::fromLatin1(kLinesSource), form.lines));
    engine.setText(QStringLiteral("Titulo1"), form.title);
    engine.setText(QStringLiteral("Medico"), form.professional);
    engine.setText(QStringLiteral("CRM"), form.registration);
    // The name and the registration are shown or hidden together.
    engine.setVisible(QStringLiteral("Medico"), form.showProfessional);
    engine.setVisible(QStringLiteral("CRM"), form.showProfessional);
    return engine;
}

} // namespace catalogue
