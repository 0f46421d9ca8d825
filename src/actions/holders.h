// PURPOSE: stack holders for the handles the install actions acquire: one template, one
// named type per close function. Each holder is uncopyable and releases on scope exit, so
// every early return unwinds in reverse order of acquisition.
#ifndef SETUP_ACTIONS_HOLDERS_H
#define SETUP_ACTIONS_HOLDERS_H

#include <windows.h>

template <typename Handle, typename CloseResult, CloseResult(WINAPI* Close)(Handle)>
class UniqueHandle {
public:
    explicit UniqueHandle(Handle handle = nullptr) : handle_(handle) {}
    ~UniqueHandle()
    {
        if (handle_)
            Close(handle_);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    Handle handle_;
};

using UniqueKernelHandle = UniqueHandle<HANDLE, BOOL, CloseHandle>;
using UniqueRegKey = UniqueHandle<HKEY, LONG, RegCloseKey>;
using UniqueServiceHandle = UniqueHandle<SC_HANDLE, BOOL, CloseServiceHandle>;
using UniqueServiceLock = UniqueHandle<SC_LOCK, BOOL, UnlockServiceDatabase>;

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
