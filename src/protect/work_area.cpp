// PURPOSE: the cipher's allocated work areas: HeapAlloc on Windows, where setup.exe has no
// C runtime to give it malloc; malloc on the hosts of the native builds.
#include "protect/work_area.h"

#ifdef _WIN32
#include <windows.h>

unsigned char* AllocateWorkArea(uint32_t size)
{
    return static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, size));
}

void ReleaseWorkArea(unsigned char* block)
{
    if (block)
        HeapFree(GetProcessHeap(), 0, block);
}

#else
#include <stdlib.h>

unsigned char* AllocateWorkArea(uint32_t size)
{
    return static_cast<unsigned char*>(malloc(size));
}

void ReleaseWorkArea(unsigned char* block)
{
    free(block);
}

#endif
