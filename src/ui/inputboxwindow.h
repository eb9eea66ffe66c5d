#pragma once

#include "core/interaction.h"

#include <QDialog>

class QLabel;
class QLineEdit;

// The text input window of InputBoxDialog, laid out in dialog units of its font.
class InputBoxWindow : public QDialog {
    Q_OBJECT

public:
    explicit InputBoxWindow(const InputRequest& request, QWidget* parent = nullptr);
    QString value() const;
    QLineEdit* edit() const { return m_edit; }

private:
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
};
