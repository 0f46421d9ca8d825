// PURPOSE: the entry point of setup.exe. There is no C runtime to call WinMain: Windows 95
// has no MSVCRT.DLL, so the process starts here and ends with ExitProcess.
#include <windows.h>

#include "app/sequence.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // No command line and none of the parameters is used: Install.ini drives the run.
    return static_cast<int>(RunPreInstall());
}

// The system calls the entry point with a stack aligned to 4 bytes on i686; realign it for
// code that assumes the ABI's 16.
extern "C" __attribute__((force_align_arg_pointer)) void WinMainCRTStartup()
{
    STARTUPINFOA startup;
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
    ExitProcess(
        static_cast<UINT>(WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), show)));
}
