#pragma once
// Version texts of the reference library: dotted numbers such as "2026.12.1". The makers'
// signing tool refuses any other form, and an update is accepted only when its version is
// higher than the loaded one, so that a library they signed long ago cannot be served again.

enum
{
    VERSION_MAX_PARTS = 8,
    VERSION_PART_MAX_DIGITS = 9
};

struct CDottedVersion
{
    unsigned long parts[VERSION_MAX_PARTS];
    int count;
};

// TRUE when text is 1 to 49 characters of numbers (1 to 9 digits each, at most 8 of them)
// separated by single dots; *out gets the numbers.
bool ParseDottedVersion(const char* text, CDottedVersion* out);

// Negative, zero or positive as a is lower than, equal to or higher than b, number by number;
// missing trailing numbers count as 0 ("1.2" equals "1.2.0").
int CompareVersions(const CDottedVersion& a, const CDottedVersion& b);

// TRUE when `candidate` is dotted numbers and higher than `current`. A current version that is
// not dotted numbers (a library from before signed updates) counts as the lowest, so a signed
// update can still replace it.
bool IsHigherVersion(const char* candidate, const char* current);
