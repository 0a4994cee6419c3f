/*
 * Turns a Windows error code into the system's message text, trimmed of trailing line ends, spaces
 * and full stops, or "error N" when the system has no message.
 */
#include "base/system_error.h"

#include <string.h>

#include "base/textout.h"

void DescribeSystemError(DWORD code, char* out, size_t size)
{
    char message[256];
    memset(message, 0, sizeof(message));
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, message,
                        sizeof(message), NULL))
        FormatText(message, sizeof(message), "error %lu", code);
    // Trims from the end, so "Access is denied.\r\n" loses its last three bytes.
    size_t length = strlen(message);
    while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r' || message[length - 1] == ' ' ||
                          message[length - 1] == '.'))
        message[--length] = '\0';
    CopyText(out, size, message);
}
