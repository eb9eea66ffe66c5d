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
    RunResult run(const Feedback& feedback = {}) const;

private:
    Layout m_layout;
    SourceSet m_sources;
    QDateTime m_now;
    QHash<QString, QImage> m_pictures; // setPicture, by lower-case element name
};

} // namespace report
