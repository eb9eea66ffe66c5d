#pragma once

#include "reports/engine/layout.h"
#include "reports/engine/reportengine.h"
#include "reports/ui/reportoutput.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace report {

class ReportDesigner;

// An editable report: its name (the key of its settings and of its standard file), its
// designer's caption, whether the designer opens maximised, the layout built into the program
// and what fills an engine with the rows and named elements of this run (the caller prepares
// the data before LoadDoc).
struct ReportDoc {
    QString reportName;
    QString designer; // the designer's object name ("DesigEtiqCli")
    QString designerCaption;
    bool maximized = false;
    Layout builtIn;
    std::function<void(ReportEngine&)> fill;
};

// The editable reports: report, designer and the designer's caption.
struct EditableReport {
    QString reportName;
    QString designer;
    QString caption;
    bool maximized;
};
const QList<EditableReport>& editableReports();
// A ReportDoc of one of the editable reports (name and caption from the list above); an
// unknown name keeps the name and an empty caption.
ReportDoc editableReport(const QString& reportName, Layout builtIn,
                         std::function<void(ReportEngine&)> fill = {});

// A built-in layout from the program's resources (":/layouts/..."): nullopt when it is
// missing or does not read.
std::optional<Layout> builtInLayout(const QString& resource);

// Runs the editable reports: with the standard or the personal layout, to the print
// destination of "ConfigImp" or into the designer, whose "Layouts" menu, open, save and close
// events it handles.
class DocController : public QObject {
    Q_OBJECT
public:
    explicit DocController(QObject* parent = nullptr);
    ~DocController() override;
    DocController(const DocController&) = delete;
    DocController& operator=(const DocController&) = delete;

    // The controller of the run, or nullptr (the last one made).
    static DocController* instance();

    // The window the designers open centred on (none: the screen's centre).
    std::function<QWidget*()> mainWindow;
    // Sends a laid-out report to its destination; printReport unless replaced.
    std::function<bool(const ReportEngine&, Destination, const QString& pdfPath)> print;

    // Runs `doc`: `Preview` true opens the designer modally, false prints. True when the
    // report was printed, or the designer was shown.
    bool LoadDoc(ReportDoc& doc, bool Preview);

    // The report being run and whether the designer session opened, saved or switched to a
    // layout.
    QString DocName;
    bool CDoc = false;

    // The designer's "Layouts" items and its open, save and close events.
    void DocPersonalClick();
    void DocNormalClick();
    void OpenDoc(const QString& fileName);
    void SaveDoc();
    void DocClose();

    // The designer of the LoadDoc in progress (nullptr outside it).
    ReportDesigner* designer() const { return m_designer; }

    // The messages of the "Normal" item.
    static QString standardMissingMessage(const QString& path);
    static QString normalOpenMessage();
    static QString keepLayoutQuestion();

private:
    // Where the template of a run starts: the built-in layout, or the personal one.
    struct Template {
        Layout layout;
        QString fileName;
        bool personal = false;
    };
    Template startTemplate(const ReportDoc& doc);
    bool showDesigner(ReportDoc& doc, const Template& start);
    // Puts the check mark on "Personalizado" or "Normal".
    void checkPersonal(bool personal);
    // The open dialog of layout files; empty when cancelled.
    static QString chooseLayoutFile();

    ReportDesigner* m_designer = nullptr;
    // Whether the designer's template is a personal layout ("Personalizado" checked).
    bool m_personal = false;
};

} // namespace report
