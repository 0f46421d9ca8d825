// PURPOSE: the modal end-user agreement dialog.
#ifndef SETUP_UI_AGREEMENT_H
#define SETUP_UI_AGREEMENT_H

#include <windows.h>

// 1000 when the user accepted, 1001 when the user declined, or the system's failure value
// (0 or -1) when the dialog cannot be created.
INT_PTR ShowAgreementDialog(const char* fileName, HWND parent);

#endif
