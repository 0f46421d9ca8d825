// The token functions as the administrator check sees them, hooked in this test program's
// import table: each can be made to fail, the group list can be replaced by one built by the
// test, and every token, block and SID obtained and released is recorded, so that leaks and
// the release order show.
#ifndef SETUP_TESTS_SUPPORT_TOKEN_HOOKS_H
#define SETUP_TESTS_SUPPORT_TOKEN_HOOKS_H

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A well-known SID.
struct Sid {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    explicit Sid(WELL_KNOWN_SID_TYPE type);
    PSID Get() { return bytes; }
};

// A group list as GetTokenInformation(TokenGroups) lays it out: the header, the entries,
// then the SIDs they point at, all in one block.
class GroupList {
public:
    void Add(PSID sid, DWORD attributes) { entries_.push_back({sid, attributes}); }
    DWORD Size() const;
    void WriteTo(void* block) const;

private:
    std::vector<std::pair<PSID, DWORD>> entries_;
};

enum class FailAt { Nothing, OpenToken, SizeQuery, Alloc, ReadGroups, BuildSid };

// One event: "open token", "alloc block", "alloc sid", "close token", "free block" or
// "free sid", with the handle, block or SID concerned.
using TokenEvent = std::pair<std::string, const void*>;

struct TokenHooks {
    FailAt failAt = FailAt::Nothing;
    const GroupList* groups = nullptr;  // null: the real token's list
    std::vector<TokenEvent> events;
};

// Installs the hooks of OpenProcessToken, GetTokenInformation, GlobalAlloc, GlobalFree,
// AllocateAndInitializeSid, FreeSid and CloseHandle for the life of the holder; they act on
// and record into *hooks.
class TokenHookPatches {
public:
    explicit TokenHookPatches(TokenHooks* hooks);
    ~TokenHookPatches();
    TokenHookPatches(const TokenHookPatches&) = delete;
    TokenHookPatches& operator=(const TokenHookPatches&) = delete;
    bool Installed() const;

private:
    struct Patches;
    std::unique_ptr<Patches> patches_;
};

// The release events expected for what the events show obtained: each released once, with
// the value obtained, in the reverse order.
std::vector<TokenEvent> ReleasesFor(const std::vector<TokenEvent>& events);
// The release events among the events, in order.
std::vector<TokenEvent> Releases(const std::vector<TokenEvent>& events);

}  // namespace testsupport

#endif
