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
// Detail sheet: page templates (the caption is the tab text) and the "Fix LSP" question.
#define IDD_PAGE_PROCESS        143
#define IDD_PAGE_SERVICE        145
#define IDD_PAGE_SHAREDRESOURCE 146
#define IDD_PAGE_LSP            147
#define IDD_FIX_LSP             148
#define IDD_PAGE_OPENINGPORT    152

// Page button icons (16 x 16 bitmaps).
#define IDB_PAGE_REFRESH        144
#define IDB_PAGE_DELETE         145
#define IDB_PAGE_CHANGE         146
#define IDB_PAGE_FIX            147

// Process page.
#define IDC_PROCESS_LIST        1000
#define IDC_PROCESS_ID          1001
#define IDC_PROCESS_NAME        1002
#define IDC_PROCESS_MALICIOUS   1003
#define IDC_PROCESS_TERMINATE   1004

// Service page.
#define IDC_SERVICE_LIST        1006
#define IDC_SERVICE_NAME        1007
#define IDC_SERVICE_DISPLAY     1008
#define IDC_SERVICE_PATH        1010
#define IDC_SERVICE_START_TYPE  1011
#define IDC_SERVICE_MALICIOUS   1012
#define IDC_SERVICE_STOP        1013
#define IDC_SERVICE_DEMAND      1014

// Shared resource page.
#define IDC_SHARE_LIST          1015
#define IDC_SHARE_NAME          1016
#define IDC_SHARE_PATH          1017
#define IDC_SHARE_COMMENT       1022
#define IDC_SHARE_USERS         1023
#define IDC_SHARE_MALICIOUS     1024
#define IDC_SHARE_CLOSE         1025
#define IDC_SHARE_RESTART_IPC   1026

// The list of the opening port, LSP and later pages.
#define IDC_PAGE_LIST           1027

// LSP page.
#define IDC_LSP_NAME            1028
#define IDC_LSP_GUID            1030
#define IDC_LSP_TYPE            1031
#define IDC_LSP_FAMILY          1032
#define IDC_LSP_SOCKET_TYPE     1033
#define IDC_LSP_DLL_PATH        1034
#define IDC_LSP_MALICIOUS       1035
#define IDC_LSP_FIX             1036
#define IDC_LSP_REMOVE          1037

// Opening port page.
#define IDC_PORT_PROTOCOL       1056
#define IDC_PORT_NUMBER         1057
#define IDC_PORT_LOCAL_IP       1058
#define IDC_PORT_LISTENING      1059
#define IDC_PORT_PROCESS        1060
#define IDC_PORT_MALICIOUS      1061
#define IDC_PORT_CLOSE          1062

// Customizing Cleaner: the about dialog (its text is IDS_ABOUT_CLEANER).
#define IDD_ABOUT_CLEANER       168
// ---- Start-up and browser pages (pages_browser.rc) -------------------------------------------
#define IDD_PAGE_AUTORUN        149
#define IDD_PAGE_IERESTRICTION  150
#define IDD_PAGE_IEPAGE         151
#define IDD_PAGE_URLPREFIX      153
#define IDD_PAGE_URLSEARCHHOOK  154

// Auto-run page (its list is IDC_PAGE_LIST, as on all later pages).
#define IDC_AUTORUN_TYPE        1038
#define IDC_AUTORUN_KEY         1039
#define IDC_AUTORUN_NAME        1041
#define IDC_AUTORUN_VALUE       1042
#define IDC_AUTORUN_LINK_FILE   1043
#define IDC_AUTORUN_MALICIOUS   1044
#define IDC_AUTORUN_DELETE      1045
#define IDC_AUTORUN_KEY_LABEL   1046

// IE restriction page.
#define IDC_RESTRICTION_NAME    1047
#define IDC_RESTRICTION_STATUS  1048
#define IDC_RESTRICTION_TEXT    1049
#define IDC_RESTRICTION_FIX     1050

// IE page page.
#define IDC_IEPAGE_NAME         1051
#define IDC_IEPAGE_URL          1052
#define IDC_IEPAGE_PATH         1053
#define IDC_IEPAGE_MALICIOUS    1054
#define IDC_IEPAGE_FIX          1055

// URL prefix page.
#define IDC_PREFIX_NAME         1063
#define IDC_PREFIX_URL          1064
#define IDC_PREFIX_MALICIOUS    1065
#define IDC_PREFIX_FIX          1066

// URL search hook page.
#define IDC_HOOK_CLSID          1067
#define IDC_HOOK_DLL_PATH       1068
#define IDC_HOOK_MALICIOUS      1069
#define IDC_HOOK_FIX            1070
// ---- Extension, hosts and file pages (pages_ext.rc) ------------------------------------------
#define IDD_PAGE_BHOTOOLBAR         155
#define IDD_PAGE_CONTEXTMENU        156
#define IDD_PAGE_ACTIVEX            157
#define IDD_PAGE_HOSTS              158
#define IDD_PAGE_KEYLOGGER          159
#define IDD_PAGE_FILEASSOCIATION    160
#define IDD_EDIT_HOSTS              161

// BHO and toolbar page.
#define IDC_BHO_TYPE                1071
#define IDC_BHO_CLSID               1072
#define IDC_BHO_DLL_PATH            1073
#define IDC_BHO_MALICIOUS           1074
#define IDC_BHO_DELETE              1075

// Toolbar button and context menu page.
#define IDC_MENU_TYPE               1076
#define IDC_MENU_TEXT_LABEL         1077
#define IDC_MENU_TEXT               1078
#define IDC_MENU_LINK               1079
#define IDC_MENU_DELETE             1080

// ActiveX page.
#define IDC_ACTIVEX_CLSID           1081
#define IDC_ACTIVEX_FILE            1082
#define IDC_ACTIVEX_MALICIOUS       1084
#define IDC_ACTIVEX_DELETE          1085

// Hosts page and the hosts editor.
#define IDC_HOSTS_ADDRESS           1086
#define IDC_HOSTS_NAME              1087
#define IDC_HOSTS_DESCRIPTION       1088
#define IDC_HOSTS_EDIT_FILE         1089
#define IDC_EDIT_HOSTS_TEXT         1091

// Keyboard logger page.
#define IDC_KEYLOGGER_PATH          1092
#define IDC_KEYLOGGER_SIZE          1093
#define IDC_KEYLOGGER_VERSION       1094
#define IDC_KEYLOGGER_MALICIOUS     1095
#define IDC_KEYLOGGER_ADD_NORMAL    1096
#define IDC_KEYLOGGER_DELETE        1097

// File association page.
#define IDC_FA_TYPE                 1098
#define IDC_FA_COMMAND              1099
#define IDC_FA_ABNORMAL             1100
#define IDC_FA_FIX                  1101
