/*
 * Parses version texts into up to eight numbers and orders them number by number. A candidate is
 * accepted only when it parses and is higher than the current version.
 */
#include "update/version_text.h"

#include <string.h>

namespace
{
// One less than LIBRARY_VERSION_SIZE, so any text that parses fits that buffer together with its
// zero.
const size_t kMaxVersionLength = 49;
}

bool ParseDottedVersion(const char* text, CDottedVersion* out)
{
    memset(out, 0, sizeof(*out));
    if (!text || !*text || strlen(text) > kMaxVersionLength)
        return false;
    const char* p = text;
    for (;;)
    {
        // Reached when a ninth number would start, so "1.2.3.4.5.6.7.8.9" is refused.
        if (out->count == VERSION_MAX_PARTS)
            return false;
        int digits = 0;
        unsigned long value = 0;
        while (*p >= '0' && *p <= '9')
        {
            // Nine digits keep value below 1,000,000,000, so it cannot overflow unsigned long.
            if (++digits > VERSION_PART_MAX_DIGITS)
                return false;
            value = value * 10 + static_cast<unsigned long>(*p - '0');
            ++p;
        }
        // An empty number refuses leading, trailing or doubled dots, such as ".1", "1." or "1..2".
        if (digits == 0)
            return false;
        out->parts[out->count++] = value;
        if (*p == '\0')
            return true;
        if (*p != '.')
            return false;
        ++p;
    }
}

int CompareVersions(const CDottedVersion& a, const CDottedVersion& b)
{
    for (int i = 0; i < VERSION_MAX_PARTS; ++i)
    {
        // "1.10" is higher than "1.9" because 10 > 9.
        unsigned long left = i < a.count ? a.parts[i] : 0;
        unsigned long right = i < b.count ? b.parts[i] : 0;
        if (left != right)
            return left < right ? -1 : 1;
    }
    return 0;
}

bool IsHigherVersion(const char* candidate, const char* current)
{
    CDottedVersion offered;
    if (!ParseDottedVersion(candidate, &offered))
        return false;
    CDottedVersion loaded;
    if (!ParseDottedVersion(current, &loaded))
        return true;
    return CompareVersions(offered, loaded) > 0;
}
