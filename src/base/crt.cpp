// PURPOSE: the two runtime functions GCC emits calls to even in freestanding code (structure
// clearing and copying). Linked into setup.exe only; the test programs use the C runtime's.
#include <stddef.h>

extern "C" {

void* memset(void* dest, int value, size_t count)
{
    unsigned char* p = static_cast<unsigned char*>(dest);
    while (count--)
        *p++ = static_cast<unsigned char>(value);
    return dest;
}

void* memcpy(void* dest, const void* source, size_t count)
{
    unsigned char* d = static_cast<unsigned char*>(dest);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    while (count--)
        *d++ = *s++;
    return dest;
}

}
