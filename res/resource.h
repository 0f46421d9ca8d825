/* Resource ids of setup.exe. The numbers are part of the product: tests and support
   staff refer to the texts by them, and the dialog's control ids are read back by tests. */
#ifndef SETUP_RESOURCE_H
#define SETUP_RESOURCE_H

/* The agreement dialog and its controls. */
#define IDD_AGREEMENT           101
#define IDC_AGREE               1000
#define IDC_DECLINE             1001
#define IDC_AGREEMENT_TEXT      1002
#define IDC_HEADER_TEXT         1005
#define IDC_FOOTER_TEXT         1006

/* String table. An error number inside a text ("Error (1)") belongs to the text. */
#define IDS_AGREE                   1
#define IDS_DECLINE                 2
#define IDS_AGREEMENT_CAPTION       3
#define IDS_AGREEMENT_HEADER        4
#define IDS_AGREEMENT_FOOTER        5
#define IDS_DIALOG_FONT_FACE        6
#define IDS_DEFAULT_CAPTION         7
#define IDS_NT_NOT_SUPPORTED        8
#define IDS_INIT_FAILED             9
#define IDS_CANCELLED               10
#define IDS_SILENT_START            11
#define IDS_NOT_ADMINISTRATOR       12
#define IDS_PREINSTALL_FAILED       18
#define IDS_PREINSTALL_SUCCEEDED    19
#define IDS_NON_ADMIN_USER          26
#define IDS_LOG_KEY_FAILED          37
#define IDS_MODULE_DIR_FAILED       38
#define IDS_LOG_COUNT_FAILED        39
#define IDS_PROGRAM_LAUNCHED        40
#define IDS_LAUNCH_FAILED           41
#define IDS_NO_PRODUCT_CODE         42
#define IDS_AGREEMENT_DECLINED      43
#define IDS_COMPONENT_MISSING       45
#define IDS_LAUNCHING_PROGRAM       46
#define IDS_SET_VALUE_FAILED        47
#define IDS_DELETE_PATH_NOT_FOUND   50
#define IDS_CONFIRM_FIRST           51
#define IDS_CONFIRM_SECOND          52
#define IDS_DELETE_LIST_TOO_LONG    53
#define IDS_NON_ADMIN_TEXT          54

#endif
