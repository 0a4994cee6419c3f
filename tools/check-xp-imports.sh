#!/usr/bin/env bash
# Fails when a 32-bit binary imports a function that Windows XP does not have.
#   tools/check-xp-imports.sh FILE...
set -euo pipefail
newer_than_xp='^(GetTickCount64|InitializeSRWLock|AcquireSRWLock(Exclusive|Shared)|ReleaseSRWLock(Exclusive|Shared)|InitializeConditionVariable|SleepConditionVariable(CS|SRW)|WakeAllConditionVariable|WakeConditionVariable|InitOnceExecuteOnce|CreateEventEx[AW]|CreateMutexEx[AW]|GetFileInformationByHandleEx|SetFileInformationByHandle|Fls(Alloc|Free|GetValue|SetValue)|GetLocaleInfoEx|LCMapStringEx|CompareStringEx|RegDeleteTree[AW]|RegGetValue[AW]|RegDeleteKeyEx[AW]|QueryFullProcessImageName[AW]|inet_pton|inet_ntop|InetPton[AW]|InetNtop[AW]|WSAPoll|GetErrorMode|SHGetKnownFolderPath|TaskDialog(Indirect)?|GetFinalPathNameByHandle[AW]|CancelIoEx|GetThreadId|GetProcessIdOfThread|CreateSymbolicLink[AW])$'
status=0
for file in "$@"; do
  bad=$(i686-w64-mingw32-objdump -p "$file" | awk '/^\s+[0-9a-f]+\s+[0-9]+\s+\S+$/ {print $3}' | grep -E "$newer_than_xp" || true)
  if [ -n "$bad" ]; then
    echo "check-xp-imports: $file imports functions Windows XP lacks: $(echo $bad)"
    status=1
  fi
done
exit $status
