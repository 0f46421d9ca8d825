// PURPOSE: the modal end-user agreement dialog.
#include "ui/agreement.h"

#include "resource.h"

INT_PTR ShowAgreementDialog(const char*, HWND)
{
    return IDC_AGREE;
}
