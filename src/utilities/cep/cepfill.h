#pragma once

#include "utilities/cep/cepaddress.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// A form with a CEP box and the four fields the lookup fills.
struct CepForm {
    QString table;
    QString cepField;
    QString street;
    QString district;
    QString city;
    QString state;
    // The state is edited by the list of states, which stores Brasília as "BR"; the services
    // say "DF".
    bool stateListStoresBR = true;
};

// The clinic, patient, professional, charge payer and charge account holder forms.
const QList<CepForm>& cepForms();
// The form over `table` (case-insensitive), or nullptr.
const CepForm* cepFormFor(const QString& table);

// One field and the text it receives.
using CepFieldValues = QList<QPair<QString, QString>>;

// Whether a lookup is worth making: with `allEdits` false, not when all four fields already
// hold values.
bool cepLookupWanted(const CepForm& form, const std::function<QString(const QString&)>& current,
                     bool allEdits);

// What the address writes into the form: each field whose value is empty (every field with
// `allEdits`) receives its text when that text is not empty. The street stops after the blank
// of its first " -" (what follows is a complement); texts are cut to their column's size.
CepFieldValues cepFieldValues(const CepForm& form, const CepAddress& address,
                              const std::function<QString(const QString&)>& current, bool allEdits);
