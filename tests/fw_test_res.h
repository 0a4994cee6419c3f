#pragma once
// Dialog templates of the framework tests.
#define IDD_FW_DATA         9100
#define IDC_FW_NAME         9101
#define IDC_FW_NUMBER       9102
#define IDD_FW_PAGE1        9110
#define IDD_FW_PAGE2        9111
#define IDC_FW_PAGE_EDIT    9112
#define IDC_FW_PAGE_BUTTON  9113
