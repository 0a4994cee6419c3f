#pragma once
// The user information file "UserInfo.txt" in the current directory: the submission settings
// kept between runs, five "Key=value" lines:
//
//     SMTP=%s\r\n  Account=%s\r\n  Password=%s\r\n  UserName=%s\r\n  Email=%s\r\n
//
// The password never lands on disk as typed: it is protected for the current user with DPAPI
// (CryptProtectData) and stored as "DPAPI:" followed by the Base64 of the protected bytes. A
// password without that mark (written by an older version) is read as it stands; the caller
// then writes the file again, protected.

#include <windows.h>

extern const char kUserInfoFileName[];   // "UserInfo.txt"

enum
{
    USER_SMTP_SIZE = 51,      // 50 characters, as the dialog's field allows
    USER_FIELD_SIZE = 256,
    USER_INFO_LINE_SIZE = 1024
};

struct UserInfo
{
    char smtp[USER_SMTP_SIZE];
    char account[USER_FIELD_SIZE];
    char password[USER_FIELD_SIZE];
    char userName[USER_FIELD_SIZE];
    char email[USER_FIELD_SIZE];
};

// Clears every field (the password with SecureZeroMemory).
void ClearUserInfo(UserInfo* info);

enum UserInfoRead
{
    USER_INFO_MISSING = 0,     // no file (or it cannot be read): fields stay empty
    USER_INFO_READ,
    USER_INFO_PLAIN_PASSWORD   // read, and its password was stored in clear: write it again
};

// Reads the file: each line split at its first "=", keys compared without regard to case, other
// keys and lines without "=" or without a line end ignored, a later line overriding an earlier
// one. A protected password that cannot be opened (another user's, or damaged) reads as empty.
UserInfoRead ReadUserInfo(UserInfo* info);

// Creates or replaces the file (no sharing while it is written) with the five lines. FALSE when
// it cannot be written; nothing is said to the user. A password that cannot be protected is
// left out rather than written in clear.
BOOL WriteUserInfo(const UserInfo& info);
