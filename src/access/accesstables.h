#pragma once

#include "data/schema.h"

#include <QList>

class TDM;

// The tables of user access, declared as data like the rest of the schema. They are created
// on first use (not with a new database), so a database that never switches user control on
// carries none of them.
namespace accesstables {

// Users and profiles, rights, extra rights, the user log and the messages between users.
const QList<schema::Table>& tables();
// Creates the tables (and the logged-users table of the schema) that the database lacks.
// False when one could not be created.
bool ensure(TDM& dm);
// Whether the database has a table of that name (case-insensitive).
bool exists(TDM& dm, const QString& table);

} // namespace accesstables
