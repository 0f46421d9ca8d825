// Fault injection with types: ImportHook<Replacement> puts Replacement in place of one
// imported function of this test program (see iat_patch.h) for the life of the hook, and
// ImportHook<Replacement>::Original() is the system's function, with the same type, for the
// replacement to call on. The replacement must be declared exactly like the function it
// stands in for (WINAPI included).
#ifndef SETUP_TESTS_SUPPORT_IMPORT_HOOK_H
#define SETUP_TESTS_SUPPORT_IMPORT_HOOK_H

#include "support/iat_patch.h"

namespace testsupport {

template <auto Replacement>
class ImportHook {
public:
    using Function = decltype(Replacement);

    ImportHook(const char* dll, const char* name)
        : patch_(dll, name, reinterpret_cast<void*>(Replacement))
    {
        if (patch_.Installed())
            original_ = reinterpret_cast<Function>(patch_.Original());
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool Installed() const { return patch_.Installed(); }
    // The system's function; it stays valid after the hook is gone.
    static Function Original() { return original_; }

private:
    static inline Function original_ = nullptr;
    IatPatch patch_;
};

}  // namespace testsupport

#endif
