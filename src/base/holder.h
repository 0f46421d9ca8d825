// PURPOSE: one small holder for whatever the program acquires from the system (a handle, a
// key, a font, a COM interface pointer), closed when the holder goes out of scope. A named
// type per close function; no holder is ever global, because without a C runtime global
// constructors and destructors never run.
#ifndef SETUP_BASE_HOLDER_H
#define SETUP_BASE_HOLDER_H

#include <windows.h>

template <typename T, auto Close, T kNone = T()>
class Holder {
public:
    Holder() : value_(kNone) {}
    explicit Holder(T value) : value_(value) {}
    ~Holder() { Reset(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    Holder(Holder&& other) : value_(other.Release()) {}
    Holder& operator=(Holder&& other)
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    T Get() const { return value_; }
    bool Valid() const { return value_ != kNone; }
    explicit operator bool() const { return Valid(); }
    // Closes what the holder holds and takes value instead.
    void Reset(T value = kNone)
    {
        T old = value_;
        value_ = value;
        if (old != kNone)
            Close(old);
    }
    // The out place for a system call that hands a new one back through a pointer; what
    // the holder held is closed first.
    T* Receive()
    {
        Reset();
        return &value_;
    }
    // Hands the value over to the caller, who closes it from then on.
    T Release()
    {
        T value = value_;
        value_ = kNone;
        return value;
    }

private:
    T value_;
};

// A handle that CreateFileA gives back as INVALID_HANDLE_VALUE on failure, as the null that
// HandleHolder takes for none.
inline HANDLE NullIfInvalid(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

inline BOOL DeleteFont(HFONT font)
{
    return DeleteObject(font);
}

template <typename Interface>
ULONG ReleaseInterface(Interface* pointer)
{
    return pointer->Release();
}

using HandleHolder = Holder<HANDLE, CloseHandle>;
using GlobalHolder = Holder<HGLOBAL, GlobalFree>;
using SidHolder = Holder<PSID, FreeSid>;
using KeyHolder = Holder<HKEY, RegCloseKey>;
using ServiceHolder = Holder<SC_HANDLE, CloseServiceHandle>;
using ServiceLockHolder = Holder<SC_LOCK, UnlockServiceDatabase>;
using FontHolder = Holder<HFONT, DeleteFont>;
// A COM interface pointer, released once.
template <typename Interface>
using ComHolder = Holder<Interface*, ReleaseInterface<Interface>>;

// The out place of a call that creates or queries an interface (void** by COM's rules).
template <typename Interface>
void** ReceiveInterface(ComHolder<Interface>& holder)
{
    return reinterpret_cast<void**>(holder.Receive());
}

#endif
