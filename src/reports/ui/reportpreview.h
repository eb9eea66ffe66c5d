#pragma once

#include "reports/engine/document.h"

#include <QDialog>

namespace report {

// The engine's preview window: zoom (whole page, page width, 100 %, a percentage), first,
// prior, next and last page and a page box, print (print dialog through the interaction
// service) and save as PDF.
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
    // The scale in use (device pixels per mm).
    double scale() const;

    // Prints through the print dialog; false when cancelled or no printer exists (message
    // shown).
    bool print();
    // Asks for a file name and writes a PDF.
    bool savePdf();
};

} // namespace report
