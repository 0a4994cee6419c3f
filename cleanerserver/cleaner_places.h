#pragma once
// Where each kind of cleaner action may act. These are checks of the text alone, made while a
// cleaner is read: a cleaner that names a place outside them is rejected as a whole. What can be
// known only on the machine (the program's own files, the processes Windows needs, files the
// system protects) is checked when an action runs (cleaner_guard.h).
//
//   DeleteValue  a value of a key below HKLM\SOFTWARE, HKCU\Software, HKCR or
//                HKLM\SYSTEM\CurrentControlSet\Services (not of those keys themselves)
//   DeleteKey    a key below the same places that is not one of the shared keys that hold other
//                programs' entries (Run, CLSID, Browser Helper Objects, a file extension, ...)
//                and not a parent of one
//   DeleteFile,  a full local path ("C:\folder\file.exe") once environment strings are expanded:
//   EndProcess   no relative or network path, no device name as any part, no wildcard, no "." or
//                ".." part, no stream name (places.h)
//   StopService  a service key name (no "\" or "/"); start type "disabled" or "demand"
//   RestoreAssociation  one of the eight types whose default open command is known
//   RemoveHostsEntry    a host name (letters, digits, "-", "_", "."), never "localhost"

#include <windows.h>

#include <string>

#include "cleanerserver/cleaner_file.h"

// Each returns FALSE with the reason (a phrase that follows the line number) in *why.
BOOL CheckRegistryPlace(CleanerActionKind kind, HKEY root, const std::string& path, std::string* why);
// The file path as the action will use it: text with its environment strings expanded.
BOOL CheckFilePath(const std::string& text, std::string* path, std::string* why);
BOOL CheckServiceName(const std::string& name, std::string* why);
BOOL CheckHostName(const std::string& host, std::string* why);

// The default open command of a file type with a known default ("exefile" -> "\"%1\" %*"),
// into command (at least MAX_PATH bytes); FALSE for any other type.
BOOL DefaultOpenCommand(const char* fileType, char* command, size_t size);
