// The program's start on Linux, before the system's own start-up: the command
// line is read, the host's side of the machine (terminal, clock, COM1's line,
// the DOS environment) is prepared, and the machine is powered on.
#pragma once

// Returns false when the program must end at once, with the exit code in
// *exit_code (for example after --help or a bad option).
bool host_boot(int argc, char** argv, int* exit_code);
