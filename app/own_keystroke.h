#pragma once
// The keystroke of the keyboard-logger test when nobody is at the screen. A program cannot type a
// key without taking the keyboard from whoever has it (a key sent as input goes to the window in
// front: the administrator's console, another user's program), and a scheduled or remote run has
// no keyboard at all. So the unattended scan posts Enter (key down, key up) to a message-only
// window of its own and takes it from the queue as a key from the keyboard is taken.
//
// What that finds: a DLL that a hook on the message queue (WH_GETMESSAGE) brings into the process
// when it takes a key message, reported as inserted after the keystroke, and every DLL the
// reference component names, as in a window run. What it cannot find: a keyboard hook
// (WH_KEYBOARD), which Windows calls only for keys from the keyboard; a low-level hook or a logger
// that polls the key state, which never loads into this process (the window run cannot find these
// either).

#include <windows.h>

// Run once before the scan, on any thread: makes and destroys one message-only window, so that
// what a process's first window loads is loaded before the keystroke test's first module walk.
// FALSE when no window could be made (the keystroke is then left out).
BOOL PrepareOwnKeystroke();

// The unattended scan's keystroke source (SetKeystrokeSource): posts Enter to a message-only
// window of the calling thread and serves the queue until the key-up has been handled, at most
// two seconds.
void SendOwnKeystroke();

// TRUE when the last SendOwnKeystroke saw its key-up handled (FALSE before the first).
BOOL OwnKeystrokeWasDelivered();
