/*
 * Turns a Windows error code into the system's own sentence for it, trimmed to fit inside a longer
 * progress message.
 */
#include "cleanerserver/cleaner_messages.h"

#include <stdio.h>

std::string SystemErrorText(DWORD error)
{
    char text[512] = {0};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, error, 0, text,
                                  sizeof(text), NULL);
    // System messages end in a line break; stripping it and any trailing spaces keeps the sentence
    // on one line.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    if (length == 0)
        snprintf(text, sizeof(text), "error %lu.", static_cast<unsigned long>(error));
    return text;
}
