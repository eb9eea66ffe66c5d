#pragma once

#include "reports/engine/document.h"

#include <QDialog>

#include <memory>

namespace report {

// The engine's preview window: zoom (whole page, page width, 100 %, a percentage), first,
// prior, next and last page and a page box, print (print dialog through the interaction
// service) and save as PDF. Only the visible part of the page in view is painted; PgUp, PgDn,
// Home and End turn pages, Ctrl with the mouse wheel zooms.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    enum class Zoom { WholePage, PageWidth, Percent };
    explicit ReportPreview(Document document, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int pageIndex() const; // 0-based
    int pageCount() const;
    void setPage(int index);
    void setZoom(Zoom zoom, int percent = 100);
    Zoom zoom() const;
    // The percentage shown in the zoom box (the fitting zooms show theirs too).
    int zoomPercent() const;
    // The scale in use (device pixels per mm).
    double scale() const;
    // The scale of 100 % (screen pixels per mm).
    double naturalScale() const;
    // The room the page is shown in (the scroll area's inside, without scroll bars).
    QSize viewSize() const;
    // Blank space around the page, in pixels.
    static constexpr int PageGap = 12;

    // Prints through the print dialog; false when cancelled or no printer exists (message
    // shown).
    bool print();
    // Asks for a file name and writes a PDF.
    bool savePdf();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace report
