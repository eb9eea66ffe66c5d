#pragma once

#include "reports/export/tableexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QLabel;

// "Opções Avançadas": format, file, columns and title row of the advanced export.
class AdvancedExportDialogWindow : public QDialog {
    Q_OBJECT

public:
    AdvancedExportDialogWindow(const QStringList& columnTitles,
                               const AdvancedExportOptions& initial, QWidget* parent = nullptr);
    AdvancedExportOptions options() const;

    QComboBox* formatBox = nullptr;
    QLineEdit* fileEdit = nullptr;
    QListWidget* columnList = nullptr;
    QCheckBox* titleBox = nullptr;

public slots:
    void accept() override;

private:
    void chooseFile();
    void formatChanged();
};

// "Caixa de Filtragem": one condition per field, listed by number.
class FilterBoxWindow : public QDialog {
    Q_OBJECT

public:
    FilterBoxWindow(const QList<FilterField>& fields, const QStringList& current,
                    const SqlDialect& dialect, const FieldValueSource& values = {},
                    QWidget* parent = nullptr);
    QStringList texts() const;
    QList<QLineEdit*> edits;
    // Offers the field's values; the chosen one becomes its condition.
    void chooseValue(int field);

public slots:
    void accept() override;

private:
    QList<FilterField> m_fields;
    const SqlDialect& m_dialect;
    FieldValueSource m_values;
};

// The dialogs as the program shows them (the default hooks).
std::optional<AdvancedExportOptions> showAdvancedExportDialog(const QStringList& columnTitles,
                                                              const AdvancedExportOptions& initial);
std::optional<QStringList> showFilterBox(const QList<FilterField>& fields,
                                         const QStringList& current, const SqlDialect& dialect,
                                         const FieldValueSource& values);
// Reports a value unfit for its field (rule 11).
void reportUnfitValue(const QString& error);
