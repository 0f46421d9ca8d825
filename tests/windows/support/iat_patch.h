// Fault injection: replaces one imported function in the test program's own import address
// table for the life of the holder. The product code linked into a test program calls the
// system through that table, so it sees the replacement.
#ifndef SETUP_TESTS_SUPPORT_IAT_PATCH_H
#define SETUP_TESTS_SUPPORT_IAT_PATCH_H

namespace testsupport {

class IatPatch {
public:
    IatPatch(const char* dll, const char* function, void* replacement);
    ~IatPatch();
    IatPatch(const IatPatch&) = delete;
    IatPatch& operator=(const IatPatch&) = delete;
    bool Installed() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace testsupport

#endif
