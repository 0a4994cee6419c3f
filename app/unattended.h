#pragma once
// The unattended scan: "Sentrova.exe /scan [/out FOLDER] [/baseline FILE]" (app/unattended_options.h)
// runs the sixteen steps of an Overall Sentrova run through the scan driver, with no window and
// nothing that waits for a person, writes "overall.log", the result files and "overall.json" into
// FOLDER, prints a line per step, and ends with an exit code:
//   0  nothing flagged (with a baseline: nothing new),
//   1  something flagged (with a baseline: something new),
//   2  the scan could not run; the reason is on standard error.
//
// What the window would ask or announce is decided as follows and written to the log's
// "Unattended Scan" section and the report's notes: the keystroke prompt is answered by a
// keystroke the program sends itself (app/own_keystroke.h); a fault of the socket port step ends
// that step, as in the window; a downloaded reference library whose signature fails is not
// installed (and deleted, as the window does). A component that cannot be created and sockets
// that cannot be started end the run with exit code 2.

// Runs the scan to its end and returns the exit code. `arguments`: the command line after the
// program path. Called by start-up in place of the window; the caller releases the components
// and COM afterwards.
int RunUnattendedScan(const char* arguments);

// The notes section's title in "overall.log".
extern const char kUnattendedLogSection[];
