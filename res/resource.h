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
// Customizing request dialogs (submit.rc).
#define IDD_SUBMIT_REQUEST          169
#define IDD_SMTP_HELP               170
#define IDD_OTHER_MAIL              171
#define IDC_SUBMIT_NAME             1102
#define IDC_SUBMIT_EMAIL            1103
#define IDC_SUBMIT_SMTP             1105
#define IDC_SUBMIT_ACCOUNT          1106
#define IDC_SUBMIT_PASSWORD         1107
#define IDC_SUBMIT_OTHER_CLIENT     1108
#define IDC_SUBMIT_SMTP_HELP        1109
#define IDC_OTHER_MAIL_TEXT         1110
#define IDC_OTHER_MAIL_DESTINATION  1111
