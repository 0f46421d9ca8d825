// PURPOSE: one small holder for a system handle on the stack, closed when the holder goes
// out of scope. A named type per close function; no holder is ever global, because without
// a C runtime global constructors and destructors never run.
#ifndef SETUP_APP_HOLDER_H
#define SETUP_APP_HOLDER_H

#include <windows.h>

template <typename T, auto Close, T kNone = T()>
class Holder {
public:
    Holder() : value_(kNone) {}
    explicit Holder(T value) : value_(value) {}
    ~Holder()
    {
        if (value_ != kNone)
            Close(value_);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    T Get() const { return value_; }
    bool Valid() const { return value_ != kNone; }
    explicit operator bool() const { return Valid(); }
    // For a system call that hands the handle back through a pointer; the holder must be
    // empty then, or the handle it held would never be closed.
    T* Receive() { return &value_; }
    // Hands the handle over to the caller, who closes it from then on.
    T Release()
    {
        T value = value_;
        value_ = kNone;
        return value;
    }

private:
    T value_;
};

using HandleHolder = Holder<HANDLE, CloseHandle>;
using GlobalHolder = Holder<HGLOBAL, GlobalFree>;
using SidHolder = Holder<PSID, FreeSid>;
using KeyHolder = Holder<HKEY, RegCloseKey>;
using ServiceHolder = Holder<SC_HANDLE, CloseServiceHandle>;
using ServiceLockHolder = Holder<SC_LOCK, UnlockServiceDatabase>;
// The HFILE that OpenFile hands back is a Win32 file handle in disguise, closed with
// CloseHandle; HFILE_ERROR marks none.
inline BOOL CloseOpenedFile(HFILE file)
{
    return CloseHandle(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(file)));
}
using FileHolder = Holder<HFILE, CloseOpenedFile, HFILE_ERROR>;

// A COM interface pointer, released once.
template <typename Interface>
class ComRef {
public:
    ComRef() : pointer_(nullptr) {}
    ~ComRef()
    {
        if (pointer_)
            pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // The out place for a call that creates or queries; the holder must be empty.
    void** Out() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_;
};

#endif
