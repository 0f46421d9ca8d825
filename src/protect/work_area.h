// PURPOSE: memory for the cipher's work areas of depths above 5. Kept apart so that the
// cipher itself needs no <windows.h>: setup.exe has no C runtime and takes memory from the
// process heap, the native builds from malloc.
#ifndef SETUP_PROTECT_WORK_AREA_H
#define SETUP_PROTECT_WORK_AREA_H

#include <stdint.h>

// A block of size bytes, or null when none is available.
unsigned char* AllocateWorkArea(uint32_t size);

// Releases a block from AllocateWorkArea; null is accepted.
void ReleaseWorkArea(unsigned char* block);

#endif
