// PURPOSE: the Windows NT policy, the silent start or the Yes/No question, and the
// administrator check.
#ifndef SETUP_UI_CHECKS_H
#define SETUP_UI_CHECKS_H

struct RunContext;

// 1 = go on; 0 = stop (NT refused, already reported; or the answer was not Yes).
int CheckNtPolicyAndConfirm(RunContext& context);
// 1 = go on (not Windows NT, or an administrator); 0 = stop, already reported.
int CheckAdministrator(RunContext& context);

#endif
