// PURPOSE: the modal end-user agreement dialog.
#ifndef SETUP_UI_AGREEMENT_H
#define SETUP_UI_AGREEMENT_H

#include <windows.h>

#include "base/holder.h"

// 1000 when the user accepted, 1001 when the user declined, or the system's failure value
// (0 or -1) when the dialog cannot be created. The file name is used as given: a name
// without a directory is looked for beside the executable first.
INT_PTR ShowAgreementDialog(const char* fileName, HWND parent);

// Sets text to a new zero-filled block holding the whole file and a terminating zero, or to
// null when there is no text (the file is missing, unreadable or empty). The caller frees
// the block with GlobalFree.
void ReadAgreementText(const char* fileName, char*& text);

// Creates a font from a LOGFONTA that is all zero but height, weight and face name, and
// puts it into slot, deleting the font slot held before. The slot is empty when the font
// cannot be made.
void CreateDialogFont(int height, int weight, const char* faceName, FontHolder& slot);

#endif
