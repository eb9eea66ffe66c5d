#pragma once

#include "reports/engine/document.h"
#include "reports/engine/layout.h"
#include "reports/engine/sources.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>

#include <functional>

namespace report {

// Progress and cancel for long work, without knowing about windows: `progress` is told the
// percentage done (0..100); `cancelled` is asked between rows. Either may be empty.
struct Feedback {
    std::function<void(int percent)> progress;
    std::function<bool()> cancelled;
};

// Why a run ended without pages.
enum class RunError {
    None,
    Cancelled,
    ElementOffPage, // an element lies outside the page (error rule 27)
    BadExpression,  // an expression of the layout does not parse
    BandTooHigh,    // a band that cannot be split is higher than a page
};

struct RunResult {
    Document document;
    RunError error = RunError::None;
    QString message; // Portuguese, naming the element or band
    bool ok() const { return error == RunError::None; }
};

// One run of a layout over its sources. Callers may change a named element before the run
// (`Titulo1`'s text, `LBTitHorBloq`'s visibility, a letterhead picture); a layout without that
// element still runs.
class ReportEngine {
public:
    explicit ReportEngine(Layout layout);

    const Layout& layout() const { return m_layout; }
    Layout& layout() { return m_layout; }

    void setSources(SourceSet sources) { m_sources = std::move(sources); }
    void addSource(std::shared_ptr<const DataSource> source) { m_sources.add(std::move(source)); }
    const SourceSet& sources() const { return m_sources; }

    // Named elements; false when the layout has no such element (nothing changes then).
    bool setText(const QString& element, const QString& text);
    bool setPicture(const QString& element, const QImage& picture);
    bool setVisible(const QString& element, bool visible);
    // Named bands (the professional summary of `TF_R1`).
    bool setBandVisible(const QString& band, bool visible);

    // The date and time printed by the Date, Time system values (now when not set).
    void setNow(const QDateTime& now) { m_now = now; }

    // Lays the report out. Safe to call on a worker thread once the sources are filled.
    //
    // A page holds, from the top: the title (first page only), the page header, the column
    // header, then the body bands (group headers, detail and sub-detail rows, group footers,
    // in the page's columns), the summary after the last row, and the page footer at the
    // foot (its height is kept free on every page). Hidden bands and elements print nothing.
    // A detail band without a source runs over the only source there is, or prints once when
    // there is none. A group header moves to the next page together with its first row. In a
    // stretching band, wrapped texts and stretching memos grow the band; a memo or rich text
    // that runs past the page continues at the top of the next ones (items with textOffset),
    // unless the band keeps together, which moves it whole. Totals (Element::aggregate) add
    // each detail row's value exactly; Page and PageCount are known for every item, PageCount
    // filled in once the pages are counted.
    RunResult run(const Feedback& feedback = {}) const;

private:
    Layout m_layout;
    SourceSet m_sources;
    QDateTime m_now;
    QHash<QString, QImage> m_pictures; // setPicture, by lower-case element name
};

} // namespace report
