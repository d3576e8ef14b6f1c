#pragma once

namespace toeizan {

// Ctrl+C, a hang-up or a kill for a command-line tool that must take its
// unfinished files away before it goes: the handlers only note the signal,
// and the tool looks at interrupted() where it can stop.
//
// POSIX: SIGINT, SIGTERM and SIGHUP, caught without SA_RESTART, so that a
// write blocked on a pipe gives way. Windows: the console's Ctrl+C (as
// SIGINT), Ctrl+Break (SIGBREAK) and its window closed (as SIGHUP); the
// process then ends only when the tool does.
void catch_interrupts();

// The signal that arrived first, 0 while none has.
int interrupted();

}  // namespace toeizan
