#pragma once
// Carrying out one cleaner action: refuse it when it would touch what no cleaner may
// (cleaner_guard.h), make the change with one repair function (repair/repair.h, the one place
// every change to the machine goes through, which first saves what it removes in the undo
// journal), and say what happened through the progress function.
//
// Runs on the thread that called RunCleaner (the user interface thread of the program).

#include <windows.h>

#include "cleaner/ICustomizedCleaner.h"
#include "cleanerserver/cleaner_file.h"

enum ActionOutcome
{
    ACTION_DONE,           // the change was made
    ACTION_NOTHING_TO_DO,  // what it removes was not there (or already as it should be)
    ACTION_FAILED,         // the system refused, or what it removes could not be saved first
    ACTION_REFUSED         // it would touch the program, a process Windows needs or a protected file
};

// Carries out one action; every outcome has told the user one or more lines through progress.
ActionOutcome RunCleanerAction(const CCleanerAction& action, CleanerProgressFn progress);
