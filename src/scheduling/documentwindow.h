#pragma once

#include "reports/engine/reportengine.h"
#include "scheduling/documents.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class TComponentes;
class TDM;

// The document printing window "Impressão de Relatório": a stored text chosen, its
// placeholders filled from the appointment, title and text edited, and printed through the
// document form.
class TF_Relatorio1 : public QDialog {
    Q_OBJECT

public:
    TF_Relatorio1(TDM& dm, std::optional<documents::AppointmentValues> appointment,
                  QWidget* parent = nullptr);

    // Shows the document form (the preview unless replaced).
    std::function<bool(const report::ReportEngine&)> preview;
    // "Cadastrar": the register of document texts (the controller's "Relatorio" unless
    // replaced).
    std::function<void()> registerTexts;

    QComboBox* textBox() const { return m_texts; }
    QLineEdit* titleBox() const { return m_title; }
    QTextEdit* textEdit() const { return m_text; }

    // Reads the stored texts into the drop-down again, keeping the chosen one when it is still
    // there.
    void readTexts();
    // "Mostrar": the chosen text with its placeholders filled; "Selecione um relatório para
    // exibição!" when none is chosen.
    bool showText();
    // "&Imprimir Relatório": "*** " + title + " ***" and the text's lines on the document form,
    // without the professional's boxes.
    bool printText();

    static QString chooseMessage();

private:
    TDM& m_dm;
    std::optional<documents::AppointmentValues> m_appointment;
    QComboBox* m_texts = nullptr;
    QLineEdit* m_title = nullptr;
    QTextEdit* m_text = nullptr;
};

// "Imprimir Relatório" (ImprimiRelatorio) and the consultations window's document button: the
// window over the appointment `appointment()` gives (its placeholders kept without one).
void registerDocuments(TComponentes& controller, TDM& dm,
                       std::function<std::optional<documents::AppointmentValues>()> appointment,
                       std::function<QWidget*()> mainWindow);
