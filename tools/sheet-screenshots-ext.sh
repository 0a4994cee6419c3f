#!/usr/bin/env bash
# Takes the pictures of the extension, hosts and file pages kept in docs/: the BHO and toolbar,
# context menu, ActiveX, hosts, keyboard logger and file association pages after a run of their
# categories, and the hosts editor (docs/screenshot-sheet-{bho,menu,activex,hosts,keylogger,
# fileassoc,hosts-editor}.png). Seeds a prefix of its own with helper objects, a toolbar, a
# toolbar button and a menu entry, a downloaded control, a hosts file, a hijacked file type and a
# keyboard hook held by another process, then runs the test program sheet_app.exe on Xvfb.
#   tools/sheet-screenshots-ext.sh [OUTPUT_FOLDER]     (default: docs)
set -euo pipefail
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib-screens.sh" "$@"
"$here/setup.sh"
"$here/build.sh"

screens_use_prefix wineprefix-sheet-ext
screens_start_xvfb
screens_make_prefix

run_dir="$WINEPREFIX/drive_c/SentrovaSheet"
cache_dir="$run_dir/Downloaded Program Files"
mkdir -p "$work_dir/scenes" "$cache_dir"
cp "$bin_dir/sheet_app.exe" "$bin_dir/ext_hooker.exe" "$run_dir/"
cp "$bin_dir/ext_hook.dll" "$run_dir/kbhook.dll"

# Browser helper objects (one flagged by the rules below) and a toolbar.
bho='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
shop='{5EE70001-0000-4000-8000-000000000001}'
pdf='{5EE70002-0000-4000-8000-000000000002}'
bar='{5EE70011-0000-4000-8000-000000000011}'
reg "$bho\\$shop"
reg "$bho\\$pdf"
reg "HKCR\\CLSID\\$shop\\InprocServer32" /ve /d 'C:\Program Files\ShopBar\shopbho.dll'
reg "HKCR\\CLSID\\$pdf\\InprocServer32" /ve /d 'C:\Program Files\PDF Reader\pdfbho.dll'
reg 'HKLM\Software\Microsoft\Internet Explorer\Toolbar' /v "$bar" /t REG_BINARY /d ''
reg "HKCR\\CLSID\\$bar\\InprocServer32" /ve /d 'C:\Program Files\ShopBar\shopbar.dll'

# A toolbar button and a context menu entry.
button='HKLM\SOFTWARE\Microsoft\Internet Explorer\Extensions\{5EE70021-0000-4000-8000-000000000021}'
reg "$button" /v ButtonText /d 'Research'
reg "$button" /v Exec /d 'C:\Program Files\Research\research.exe'
reg 'HKCU\Software\Microsoft\Internet Explorer\MenuExt\&Translate with WordHelper' /ve \
    /d 'res://C:\Program Files\WordHelper\menu.dll/translate.htm'

# A downloaded control: an .inf naming two classes and the control's .ocx.
viewer='{5EE70030-0000-4000-8000-000000000030}'
reg 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Internet Settings' /v ActiveXCache \
    /d 'C:\SentrovaSheet\Downloaded Program Files'
reg "HKCR\\CLSID\\$viewer\\InprocServer32" /ve /d 'C:\SentrovaSheet\Downloaded Program Files\viewer.ocx'
printf 'MZ' > "$cache_dir/viewer.ocx"
printf '[Add.Code]\r\nviewer.ocx=viewer.ocx\r\n[viewer.ocx]\r\nclsid=%s\r\nclsid={5EE70031-0000-4000-8000-000000000031}\r\n' \
    "$viewer" > "$cache_dir/viewer.inf"

# A hosts file with a block list and a redirection; a hijacked file type.
printf '# hosts\r\n127.0.0.1       localhost\r\n0.0.0.0 ads.tracker-example.com\r\n0.0.0.0 banner.example.net\r\n192.168.77.5 www.bank-example.com\r\n' \
    > "$WINEPREFIX/drive_c/windows/system32/drivers/etc/hosts"
reg 'HKCR\exefile\shell\open\command' /ve /d 'C:\Program Files\ShopBar\launch.exe "%1" %*'

printf '[Sentrova Definitions 1]\r\nversion=pictures\r\nhelper | %s | 1 | Shopping hijacker\r\nactivex | %s | 1 | Dialer control\r\n' \
    "$shop" "$viewer" > "$run_dir/rules.txt"
reg 'HKCU\Software\Sentrova\Reference' /v ExtraDefinitions /d 'C:\SentrovaSheet\rules.txt'

# A keyboard hook held by another process: the keystroke that answers the run's prompt loads it.
( exec "$WINELOADER" 'C:\SentrovaSheet\ext_hooker.exe' 'C:\SentrovaSheet\kbhook.dll' shots_ready shots_quit \
    >/dev/null 2>&1 ) &
sleep 2
( cd "$run_dir" && exec "$WINELOADER" sheet_app.exe "/scenes=Z:$work_dir/scenes" /pages=ext >/dev/null 2>&1 ) &
app_pid=$!

screens_take sheet-screenshots-ext 16 "$work_dir/scenes" 1200 \
  sheet-bho sheet-menu sheet-activex sheet-hosts sheet-keylogger sheet-fileassoc sheet-hosts-editor
wait "$app_pid" || true
