#pragma once

#include <QChar>
#include <QString>

// The letter of the drive holding the system folder ("C"); on systems without drive letters
// the root '/'. A null character when it cannot be read.
QChar GetWindowsDrive();
// The root of the system drive: "C:\" on Windows, "/" elsewhere.
QString systemDriveRoot();

// The serial of the volume mounted at `Volumn` as 8 upper-case hex digits, or an empty text
// when the volume cannot be read. Where the system gives no volume serial it is derived from
// the machine's unique id and the volume's device, so it stays the same across starts.
QString GetVolSN(const QString& Volumn);

// This machine's identifier: GetVolSN of the system drive, computed once. TAVORINE_MACHINE_ID
// (8 hex digits) overrides it, so that tests can play several workstations on one machine.
QString MaquinaID();

// Whether `id` has the identifier's form: 8 upper-case hex digits.
bool isMachineIdText(const QString& id);
