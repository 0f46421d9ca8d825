/*
 * Replaces seven token, memory and SID functions with hooks that act on the TokenHooks record a
 * TokenHookPatches holder hands over through g_hooks. Each hook that acquires something first
 * checks failAt and, when its step is the chosen one, fails with a set last error; otherwise it
 * calls the real function through ImportHook::Original. Successful acquisitions and every release
 * are appended to events, so that ReleasesFor can build the expected releases from the
 * acquisitions and Releases can pick out the actual ones for a test to compare.
 */
#include "support/token_hooks.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "support/import_hook.h"

namespace testsupport {
namespace {

// Set by the TokenHookPatches constructor and read unchecked by every hook, so the TokenHooks it
// points at must stay alive while the hooks can be called.
TokenHooks* g_hooks;

BOOL WINAPI HookOpenToken(HANDLE process, DWORD access, PHANDLE token);
BOOL WINAPI HookTokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS type, LPVOID buffer,
                          DWORD length, PDWORD needed);
HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T size);
HGLOBAL WINAPI HookGlobalFree(HGLOBAL block);
BOOL WINAPI HookAllocSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a0, DWORD a1,
                         DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, PSID* sid);
PVOID WINAPI HookFreeSid(PSID sid);
BOOL WINAPI HookCloseHandle(HANDLE handle);

BOOL WINAPI HookOpenToken(HANDLE process, DWORD access, PHANDLE token)
{
    if (g_hooks->failAt == FailAt::OpenToken) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Only a successful open is recorded, so a forced or real failure leaves nothing that
    // ReleasesFor would expect to be closed.
    BOOL ok = ImportHook<HookOpenToken>::Original()(process, access, token);
    if (ok)
        g_hooks->events.push_back({"open token", *token});
    return ok;
}

BOOL WINAPI HookTokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS type, LPVOID buffer,
                          DWORD length, PDWORD needed)
{
    // A call with no buffer is the size query and one with a buffer is the read, so either step
    // can be failed alone; both checks apply to every information class, not just TokenGroups.
    if (g_hooks->failAt == FailAt::SizeQuery && !buffer) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (g_hooks->failAt == FailAt::ReadGroups && buffer) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (type != TokenGroups || !g_hooks->groups)
        return ImportHook<HookTokenInfo>::Original()(token, type, buffer, length, needed);
    *needed = g_hooks->groups->Size();
    // Follows the real two-call protocol: needed is set first, and a missing or short buffer fails
    // with ERROR_INSUFFICIENT_BUFFER, so the caller must allocate Size() bytes and call again.
    if (!buffer || length < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    g_hooks->groups->WriteTo(buffer);
    return TRUE;
}

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T size)
{
    if (g_hooks->failAt == FailAt::Alloc) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL block = ImportHook<HookGlobalAlloc>::Original()(flags, size);
    if (block)
        g_hooks->events.push_back({"alloc block", block});
    return block;
}

HGLOBAL WINAPI HookGlobalFree(HGLOBAL block)
{
    // The release is recorded before the real call and whatever that call returns, so a double or
    // bogus release still shows in the events.
    g_hooks->events.push_back({"free block", block});
    return ImportHook<HookGlobalFree>::Original()(block);
}

BOOL WINAPI HookAllocSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a0, DWORD a1,
                         DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, PSID* sid)
{
    if (g_hooks->failAt == FailAt::BuildSid) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    BOOL ok = ImportHook<HookAllocSid>::Original()(authority, count, a0, a1, a2, a3, a4, a5, a6,
                                                   a7, sid);
    if (ok)
        g_hooks->events.push_back({"alloc sid", *sid});
    return ok;
}

PVOID WINAPI HookFreeSid(PSID sid)
{
    g_hooks->events.push_back({"free sid", sid});
    return ImportHook<HookFreeSid>::Original()(sid);
}

BOOL WINAPI HookCloseHandle(HANDLE handle)
{
    // Every handle closed in this program is recorded as a token close, not only token handles.
    g_hooks->events.push_back({"close token", handle});
    return ImportHook<HookCloseHandle>::Original()(handle);
}

bool IsRelease(const TokenEvent& event)
{
    return event.first == "close token" || event.first == "free block" ||
           event.first == "free sid";
}

}  // namespace

Sid::Sid(WELL_KNOWN_SID_TYPE type)
{
    DWORD size = sizeof(bytes);
    EXPECT_TRUE(CreateWellKnownSid(type, nullptr, bytes, &size));
}

DWORD GroupList::Size() const
{
    // The header up to the entry array, the entries, then each SID's length. On 32-bit Windows,
    // with a 4-byte header, 8-byte entries and SIDs of 12 and 16 bytes, two entries give 4 + 16 +
    // 28 = 48.
    DWORD size = static_cast<DWORD>(offsetof(TOKEN_GROUPS, Groups) +
                                    entries_.size() * sizeof(SID_AND_ATTRIBUTES));
    for (const auto& entry : entries_)
        size += GetLengthSid(entry.first);
    return size;
}

void GroupList::WriteTo(void* block) const
{
    auto* groups = static_cast<TOKEN_GROUPS*>(block);
    groups->GroupCount = static_cast<DWORD>(entries_.size());
    // The SIDs are packed right after the entry array and each entry points into this same block,
    // so the block must be at least Size() bytes and the pointers hold only while the block lives.
    BYTE* sids = static_cast<BYTE*>(block) + offsetof(TOKEN_GROUPS, Groups) +
                 entries_.size() * sizeof(SID_AND_ATTRIBUTES);
    for (size_t i = 0; i < entries_.size(); ++i) {
        DWORD length = GetLengthSid(entries_[i].first);
        CopySid(length, sids, entries_[i].first);
        groups->Groups[i].Sid = sids;
        groups->Groups[i].Attributes = entries_[i].second;
        sids += length;
    }
}

struct TokenHookPatches::Patches {
    ImportHook<HookOpenToken> openToken{"advapi32.dll", "OpenProcessToken"};
    ImportHook<HookTokenInfo> tokenInfo{"advapi32.dll", "GetTokenInformation"};
    ImportHook<HookGlobalAlloc> globalAlloc{"kernel32.dll", "GlobalAlloc"};
    ImportHook<HookGlobalFree> globalFree{"kernel32.dll", "GlobalFree"};
    ImportHook<HookAllocSid> allocSid{"advapi32.dll", "AllocateAndInitializeSid"};
    ImportHook<HookFreeSid> freeSid{"advapi32.dll", "FreeSid"};
    ImportHook<HookCloseHandle> closeHandle{"kernel32.dll", "CloseHandle"};
};

TokenHookPatches::TokenHookPatches(TokenHooks* hooks)
{
    // g_hooks is set first so that it already points at the record when any patch exists.
    g_hooks = hooks;
    patches_.reset(new Patches);
}

TokenHookPatches::~TokenHookPatches() = default;

bool TokenHookPatches::Installed() const
{
    const Patches& p = *patches_;
    return p.openToken.Installed() && p.tokenInfo.Installed() && p.globalAlloc.Installed() &&
           p.globalFree.Installed() && p.allocSid.Installed() && p.freeSid.Installed() &&
           p.closeHandle.Installed();
}

std::vector<TokenEvent> ReleasesFor(const std::vector<TokenEvent>& events)
{
    std::vector<TokenEvent> releases;
    // Walks the events from the end, so the expected releases come in reverse order of
    // acquisition: open token T, alloc block B, alloc sid S give free sid S, free block B, close
    // token T.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->first == "open token")
            releases.push_back({"close token", it->second});
        else if (it->first == "alloc block")
            releases.push_back({"free block", it->second});
        else if (it->first == "alloc sid")
            releases.push_back({"free sid", it->second});
    }
    return releases;
}

std::vector<TokenEvent> Releases(const std::vector<TokenEvent>& events)
{
    std::vector<TokenEvent> releases;
    for (const TokenEvent& event : events) {
        if (IsRelease(event))
            releases.push_back(event);
    }
    return releases;
}

}  // namespace testsupport
