#pragma once

#include "reports/engine/layout.h"

#include <QList>
#include <QString>

#include <optional>

// The fixed listings of the "Relatórios" menu: A4 portrait, Courier New 10, not editable. They
// share a header block (the clinic's record, date, time, page, title and column captions) that
// repeats on every page, a summary with the number of lines and a page footer; each listing
// only says its title, columns and group.
namespace catalogue {

// The name of the source holding the clinic's record (one row of EMPRESA).
inline constexpr auto CompanySource = "Empresa";
// The name of the source holding a listing's rows.
inline constexpr auto RowsSource = "Registros";

// The page footer's centred support line.
QString supportLine();

// One column of a listing's line. Widths are counted in characters of the fixed font, as the
// listings are laid out on a character grid.
struct ListingColumn {
    QString caption;
    QString field;  // the row's field; empty prints `text`
    int width = 10; // characters
    QString text;   // a fixed text (the "-" before a grouped line)
    QString format; // Element::format
    report::HAlign align = report::HAlign::Left;
    // The caption's width in characters when it covers the next columns too ("Código /
    // Cliente" over the code and the name); 0: the column's width.
    int captionWidth = 0;
    // A long text (a note) wraps onto further lines, which the row grows by.
    bool wrap = false;
};

// A column of a field, and a column of a fixed text.
ListingColumn column(const QString& caption, const QString& field, int width,
                     const QString& format = {});
ListingColumn fixedText(const QString& text, int width);

// A group of lines: a header with a caption and the values that identify the group, and a
// rule after its last line.
struct ListingGroup {
    QString expression; // what starts a new group when it changes
    QString caption;    // "Especialidade.:"
    // Printed bold after the caption: a code (six characters and a blank) before each
    // further value, the last taking the rest of the line.
    QStringList headerFields;
    // The column captions print under each group header rather than in the page's header.
    bool captionsInGroup = false;
};

struct FixedListing {
    QString reportName; // the layout's name
    QString title;      // centred and bold under the clinic's record
    // A second title line (a month, a period), element "Subtitulo"; none when empty. Callers
    // may change its text before the run.
    QString subtitle;
    QList<ListingColumn> columns; // the first line of each row, under the captions
    // Further lines of each row (a block per record); their items have no captions.
    QList<QList<ListingColumn>> moreLines;
    std::optional<ListingGroup> group;
};

// The size of a character of the fixed font (Courier New 10) in mm, and the height of a line.
double charWidth();
inline constexpr double LineHeight = 4.2;
// The blank above each record of several lines.
inline constexpr double RecordGap = LineHeight / 2;

// The layout of a fixed listing over the sources CompanySource and RowsSource. Element names
// the callers address: "Titulo" and "Subtitulo", "LB" + field for a column caption (or
// "LBCol" + index for a column without a field), "DB" + field for a row's value, "Col" + index
// (and "Col" + line + "_" + index on further lines) for a row's fixed text.
report::Layout fixedListingLayout(const FixedListing& listing);

} // namespace catalogue
