#pragma once

#include <QString>

// What the catalogue's reports say when they find nothing to print.
namespace catalogue {

// "Dados não encontrados para o relatório." in an information box (appointments, blocked hours,
// labels).
QString notFoundMessage();
void MsgNotRelat();

} // namespace catalogue
