#pragma once

#include "reports/engine/layout.h"

#include <QString>

class TDM;

// Where the editable reports keep their layouts and where they print: the standard layout
// files in the data folder's "Docs", the per-user personal layout of each report ("CFPath" in
// the section named after the report) and the print destination ("ConfigImp" of "Config").
namespace report {

// The standard layout file of a report: docsFolder() + report name + ".dft".
QString standardLayoutPath(const QString& reportName);

// What became of the standard layout file when a report runs.
enum class StandardFile {
    Exists,      // already there (never rewritten)
    Written,     // the built-in layout was written there now
    Unavailable, // "Docs" could not be created, or the file could not be written
};
// Creates "Docs" (owner only) when missing and, when the standard file of the layout's report
// does not exist, writes the built-in layout there. `error` gets the Portuguese message of a
// failed write (empty when the folder itself could not be made).
StandardFile ensureStandardLayout(const QString& reportName, const Layout& builtIn,
                                  QString* error = nullptr);

// The remembered personal layout of a report ("CFPath"); empty when none.
QString personalLayoutPath(const QString& reportName);
void setPersonalLayoutPath(const QString& reportName, const QString& path);

// Where the open and save dialogs of layouts start: the folder of `fileName` when it is a
// personal layout's, else the user's documents. Never "Docs", which a newer version of the
// program empties with every layout in it.
QString layoutDialogFolder(const QString& fileName = {});

// The print destination ("ConfigImp"): 0 the preview, 1 the printer, 2 a PDF file. Anything
// else, or a value that is not a number, reads as 0.
int printDestination();
void setPrintDestination(int destination);

// The PDF the reports go to with destination 2: writableProgramFolder() + "Report.pdf".
QString reportPdfPath();

// The command "Configuração de Impressão": the user's right and the access line, then the
// option chooser "ConfigImpOPC" on the current destination; the chosen one is stored. False
// when refused or cancelled (nothing stored then).
bool PrintConfig(TDM& dm);

} // namespace report
