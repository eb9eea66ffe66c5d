#pragma once

#include "core/errorrules.h"

#include <QString>
#include <QStringList>

class TDM;

// The units of work the reliability workstation writes, and what must hold of them in any
// database it leaves behind, however it ended:
// - a patient unit: the patient row, one medical record (PRONTUARIO, PRONT = the name) and
//   `unitCharges` charges (PAGAMENTOS without a consultation), written in one transaction;
// - a booking unit: an appointment with one consultation charge (CodConsulta = AGE_CONTROLE);
// - a patient delete: the register rules' cascade (charges, payments, records) and the row.
constexpr int unitCharges = 2;

// The name of an engine condition as the workstation prints it ("EditChanged").
QString conditionName(EngineCondition condition);

// One line per half-done unit found in the database ("patient 000012 without its medical
// record"); empty when every unit is whole. Throws std::runtime_error when a check cannot run.
QStringList halfDoneUnits(TDM& dm);

// The patients by code ("code\tname"), for checking that no code ever names two patients.
QStringList patientsByCode(TDM& dm);
