#pragma once

#include "reports/catalogue/patientlistings.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TDM;

namespace catalogue {

// "Listagem de Clientes" (TF_ListPaciente): an optional health plan (code box with its picker
// on the button and F2, the plan's name beside it), the order ("Código" or "Cliente") and
// "&Visualizar", "&Imprimir", "&Cancelar". Enter moves to the next control. A code that is
// not a plan's says so and keeps the focus; the listing starts only with a plan's code or
// none.
class PatientListWindow : public QDialog {
    Q_OBJECT
public:
    PatientListWindow(TDM& dm, PatientListingKind kind, QWidget* parent = nullptr);

    // The plan picker over the typed code: the chosen code, or nothing (BuscConv unless
    // replaced).
    std::function<std::optional<QString>(const QString& code)> pickPlan;
    // Shows the listing: the preview, or the printer when `print` (printReport unless
    // replaced).
    std::function<bool(const report::ReportEngine&, bool print)> output;

    QLineEdit* codeBox() const { return m_code; }
    QLineEdit* nameBox() const { return m_name; }
    QToolButton* pickButton() const { return m_pick; }
    QRadioButton* byCode() const { return m_byCode; }
    QRadioButton* byName() const { return m_byName; }
    QPushButton* previewButton() const { return m_preview; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Checks the code box as on leaving it: empty clears the plan's name; a code is padded to
    // six digits and its plan's name shown; an unknown code says "O Código não foi
    // encontrado." and takes the focus back. False for an unknown code.
    bool checkPlan();
    // "&Visualizar" and "&Imprimir": the listing of the plan (or all) in the chosen order, or
    // "Dados não encontrados para o relatório." when there is nobody to list.
    // From ReadProgressRows patients on, the rows are read under a progress window whose
    // Cancel stops the listing.
    bool runListing(bool print);
    static constexpr int ReadProgressRows = 5000;
    static QString readingLabel() { return QStringLiteral("Lendo os registros, aguarde..."); }
    // The plan picker (button and F2).
    void choosePlan();

    static QString codeNotFoundMessage();
    static QString notFoundMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    PatientListingKind m_kind;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_name = nullptr;
    QToolButton* m_pick = nullptr;
    QRadioButton* m_byCode = nullptr;
    QRadioButton* m_byName = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_checking = false;
};

} // namespace catalogue
