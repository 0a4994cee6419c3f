#pragma once

// Frame resource: title string, icon.
#define IDR_MAINFRAME           128

// String table.
#define IDS_SOCKETS_INIT_FAILED 104
#define IDS_APP_TITLE           57344
#define IDS_PROGRAM_VERSION     61204
#define IDS_ABOUT_CLEANER       61205

// Backup Centre: the "Choose Backup File" dialog and its file name edit.
#define IDD_CHOOSE_BACKUP_FILE  176
#define IDC_BACKUP_FILE_NAME    1112

// Customizing Cleaner: the about dialog (its text is IDS_ABOUT_CLEANER).
#define IDD_ABOUT_CLEANER       168
