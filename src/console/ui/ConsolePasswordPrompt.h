#pragma once

#include <cstdio>

#include "platform/PrintSystem.h"

class QObject;

namespace hlv {

class Dialogs;

// The console's answer to a print server that wants a password. Only a call an operator
// waits for asks, through the password box of dialogs on the window's thread (window is
// any object of that thread): from a lane of the print worker the box is opened from the
// window's event loop while the lane waits. A call nobody waits for (a polling tick, a
// favourite's own activation, AutoQueue's passes, a report run, a thread that is no lane's)
// is refused at once, with one line on errors per server until a password is given for it.
// The print system keeps a password given for a server (CupsPrintSystem): the passes that
// may not ask use it from then on.
// unattendedRun: no operator is there at all (a report switch): every call is refused so.
PrintSystem::PasswordPrompt consolePasswordPrompt(Dialogs& dialogs, QObject* window, FILE* errors = stderr,
                                                  bool unattendedRun = false);

} // namespace hlv
