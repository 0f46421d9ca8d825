// PURPOSE: the Windows NT policy, the silent start or the Yes/No question, and the
// administrator check.
#ifndef SETUP_UI_CHECKS_H
#define SETUP_UI_CHECKS_H

#include <windows.h>

struct RunContext;

// 1 = go on; 0 = stop (NT refused, already reported; or the answer was not Yes). A silent
// start and a Yes answer delete the progress log of earlier runs.
int CheckNtPolicyAndConfirm(RunContext& context);
// 1 = go on (not Windows NT, or an administrator); 0 = stop, already reported.
int CheckAdministrator(RunContext& context);
// 1 when the process token lists the Administrators group; 0 when it does not or when the
// token cannot be read (logged). The context is used only to log.
int IsAdministratorsMember(const RunContext& context);
// 1 when one of the groups carries the SID, whatever its attributes say: a group present
// for deny only counts as present.
int GroupListContains(const TOKEN_GROUPS& groups, PSID sid);

#endif
