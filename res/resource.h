#pragma once

// Frame resource: title string, icon.
#define IDR_MAINFRAME           128

// String table.
#define IDS_SOCKETS_INIT_FAILED 104
#define IDS_APP_TITLE           57344
#define IDS_PROGRAM_VERSION     61204
#define IDS_ABOUT_CLEANER       61205
