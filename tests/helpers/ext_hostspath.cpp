// Test helper: writes the hosts file path the hosts scanner uses to the file named by its
// argument, so that tests can see it under a Windows version Wine reports to this program only.
#include <windows.h>

#include <string.h>

#include "base/handles.h"
#include "scan/hosts_scanner.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    char path[HOSTS_PATH_SIZE] = {0};
    if (!GetHostsFilePath(path, sizeof(path)))
        return 3;
    CHandle output(CreateFileA(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    if (!output.IsValid())
        return 4;
    DWORD written = 0;
    WriteFile(output, path, static_cast<DWORD>(strlen(path)), &written, NULL);
    return 0;
}
