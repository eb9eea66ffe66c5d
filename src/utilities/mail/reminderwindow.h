#pragma once

#include "scheduling/reminders.h"

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class TDM;

// "Modelo do Lembrete de Consulta": the subject and text of the appointment reminders (e-mail
// and WhatsApp), with the placeholders they may use listed. OK keeps them in LEMBRETEMODELO;
// "Restaurar Padrão" puts the program's own text back in the boxes.
class ReminderTemplateWindow : public QDialog {
    Q_OBJECT

public:
    explicit ReminderTemplateWindow(TDM& dm, QWidget* parent = nullptr);

    reminders::Template value() const;
    void setValue(const reminders::Template& t);
    // OK: keeps the template and closes; false (and stays open) when it cannot be kept.
    bool save();

    QLineEdit* subjectEdit() const { return m_subject; }
    QPlainTextEdit* bodyEdit() const { return m_body; }

private:
    TDM& m_dm;
    QLineEdit* m_subject;
    QPlainTextEdit* m_body;
};
