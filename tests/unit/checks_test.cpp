// The silent start, the Yes/No question and the administrator check in this process, on the
// real registry, real message boxes and the real process token; the group walk on group
// lists built here; failures of the token functions injected through the import table.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/run_context.h"
#include "resource.h"
#include "support/iat_patch.h"
#include "support/registry.h"
#include "support/ui_driver.h"
#include "ui/checks.h"

using namespace testsupport;

namespace {

const char kCaption[] = "Bulwark Setup";
const char kQuestion[] =
    "This product will be installed in your computer.\n\nDo you want to install now?";
const char kSilentStart[] = "PreInstallation started in silent mode.";
const char kNonAdminUser[] = "Error (18): Cannot installer as Non Admin user.";
const char kNonAdminText[] =
    "You must be a user with administrative rights to install this product. Please log in as "
    "an Administrator.";

// MessageBoxA watched on its way to the system: how often, with what, and answered here
// instead of shown unless the test wants the real box (a box that nobody answers would
// hang a failing test).
struct BoxCall {
    std::string text;
    std::string caption;
    UINT flags;
};
using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
MessageBoxFunction g_messageBox;
std::vector<BoxCall> g_boxCalls;
int g_fakeAnswer;  // 0: show the box for real; by default every box is answered No

int WINAPI WatchMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    g_boxCalls.push_back({text ? text : "", caption ? caption : "", flags});
    if (g_fakeAnswer)
        return g_fakeAnswer;
    return g_messageBox(owner, text, caption, flags);
}

class ChecksTest : public ::testing::Test {
protected:
    ScratchKey product{HKEY_LOCAL_MACHINE, "Checks"};
    std::string logKey = product / "Installer";
    RunContext context;
    IatPatch boxPatch{"user32.dll", "MessageBoxA", reinterpret_cast<void*>(WatchMessageBox)};

    void SetUp() override
    {
        context.DeleteSettingsCopy();
        ASSERT_TRUE(boxPatch.Installed());
        g_messageBox = reinterpret_cast<MessageBoxFunction>(boxPatch.Original());
        g_boxCalls.clear();
        g_fakeAnswer = IDNO;
        lstrcpyA(context.productKey, product.Path().c_str());
        lstrcpyA(context.logKeyPath, logKey.c_str());
        lstrcpyA(context.caption, kCaption);
        lstrcpyA(context.confirmText, kQuestion);
        lstrcpyA(context.ntMessage, "Quillon Bulwark Online does not support Windows NT");
        lstrcpyA(context.nonAdminText, kNonAdminText);
    }

    void TearDown() override { EXPECT_EQ(context.currentKey, nullptr) << "key left open"; }

    // An earlier run's log: a line, the counter and the CD directory value.
    void WriteEarlierLog()
    {
        WriteValue(HKEY_LOCAL_MACHINE, logKey, "PreinstLog#0007", REG_SZ, "earlier", 7);
        WriteDword(HKEY_LOCAL_MACHINE, logKey, "PreinstCount", 7);
        WriteValue(HKEY_LOCAL_MACHINE, logKey, "BwoDownloadPath", REG_SZ, "D:", 2);
    }

    // Every value of the log key as name=text (the counter as a number), sorted.
    std::vector<std::string> LogValues()
    {
        std::vector<std::string> values;
        for (const std::string& name : ValueNames(HKEY_LOCAL_MACHINE, logKey)) {
            RegValue value = ReadValue(HKEY_LOCAL_MACHINE, logKey, name);
            values.push_back(name + "=" +
                             (value.type == REG_DWORD ? std::to_string(AsDword(value))
                                                      : StoredText(value)));
        }
        std::sort(values.begin(), values.end());
        return values;
    }

    std::vector<std::string> EarlierLog()
    {
        return {"BwoDownloadPath=D:", "PreinstCount=7", "PreinstLog#0007=earlier"};
    }
};

// What the user saw of the question box.
struct SeenQuestion {
    std::string text;
    bool yesNoOnly = false;
    bool questionIcon = false;
};

void InspectQuestion(HWND box, SeenQuestion* seen)
{
    seen->text = MessageBoxText(box);
    seen->yesNoOnly = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && !GetDlgItem(box, IDOK) &&
                      !GetDlgItem(box, IDCANCEL);
    HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0x440, STM_GETICON, 0, 0));
    seen->questionIcon = icon != nullptr && icon == LoadIconA(nullptr, IDI_QUESTION);
}

struct AnswerCase {
    const char* name;
    int runMode;
    int button;
    int expected;
};

class QuestionTest : public ChecksTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionTest, AsksOutsideSilentModeAndClearsTheLogOnlyOnYes)
{
    const AnswerCase& c = GetParam();
    WriteEarlierLog();
    context.runMode = c.runMode;
    g_fakeAnswer = 0;
    SeenQuestion seen;
    BoxWatcher watcher(kCaption, c.button, [&seen](HWND box) { InspectQuestion(box, &seen); });
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), c.expected);
    ASSERT_TRUE(watcher.Seen());

    EXPECT_EQ(seen.text, kQuestion);
    EXPECT_TRUE(seen.yesNoOnly);
    EXPECT_TRUE(seen.questionIcon);
    ASSERT_EQ(g_boxCalls.size(), 1u);
    EXPECT_EQ(g_boxCalls[0].caption, kCaption);
    // Wine does not raise a box to the top, so the flags are read on their way.
    EXPECT_EQ(g_boxCalls[0].flags,
              static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST));

    if (c.expected == 1) {
        // The whole key is gone: lines, counter and CD directory; nothing is logged here.
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, product.Path()));
    } else {
        EXPECT_EQ(LogValues(), EarlierLog());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, QuestionTest,
    ::testing::Values(AnswerCase{"runMode0Yes", 0, IDYES, 1},
                      AnswerCase{"runMode0No", 0, IDNO, 0},
                      AnswerCase{"runMode2Yes", 2, IDYES, 1},
                      AnswerCase{"runMode2No", 2, IDNO, 0},
                      AnswerCase{"runModeMinus1Yes", -1, IDYES, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST_F(ChecksTest, YesCreatesTheProductKeyWhenMissing)
{
    // With no product key at all there is nothing to delete; the run still goes on.
    DeleteTree(HKEY_LOCAL_MACHINE, product.Path());
    g_fakeAnswer = IDYES;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

TEST_F(ChecksTest, AnyAnswerButYesStops)
{
    WriteEarlierLog();
    for (int answer : {IDNO, IDCANCEL, 0x7FFF}) {
        g_fakeAnswer = answer;
        EXPECT_EQ(CheckNtPolicyAndConfirm(context), 0) << answer;
    }
    g_boxCalls.clear();
    EXPECT_EQ(LogValues(), EarlierLog());
}

int WINAPI FailMessageBox(HWND, LPCSTR, LPCSTR, UINT)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

TEST_F(ChecksTest, QuestionThatCannotBeShownStops)
{
    WriteEarlierLog();
    g_fakeAnswer = 0;
    g_messageBox = FailMessageBox;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 0);
    EXPECT_EQ(LogValues(), EarlierLog());
}

TEST_F(ChecksTest, SilentStartNeverAsksAndStartsANewLog)
{
    WriteEarlierLog();
    context.runMode = 1;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    EXPECT_TRUE(g_boxCalls.empty());
    std::vector<std::string> expected = {"PreinstCount=0",
                                         std::string("PreinstLog#0000=") + kSilentStart};
    EXPECT_EQ(LogValues(), expected);
}

TEST_F(ChecksTest, SilentStartContinuesTheLogWhenItCannotBeDeleted)
{
    // A key with a subkey of its own is not deleted by RegDeleteKeyA.
    WriteEarlierLog();
    WriteDword(HKEY_LOCAL_MACHINE, logKey + "\\Child", "x", 1);
    context.runMode = 1;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    std::vector<std::string> expected = {"BwoDownloadPath=D:", "PreinstCount=8",
                                         "PreinstLog#0007=earlier",
                                         std::string("PreinstLog#0008=") + kSilentStart};
    EXPECT_EQ(LogValues(), expected);
}

TEST_F(ChecksTest, NoQuestionTextAsksNothingAndDeletesNothing)
{
    WriteEarlierLog();
    context.confirmText[0] = '\0';
    for (int runMode : {0, 2}) {
        context.runMode = runMode;
        EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    }
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_EQ(LogValues(), EarlierLog());
}

BOOL WINAPI FailGetVersion(LPOSVERSIONINFOA)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

TEST_F(ChecksTest, UnreadableVersionSkipsTheWholeConfirmation)
{
    WriteEarlierLog();
    IatPatch patch("kernel32.dll", "GetVersionExA", reinterpret_cast<void*>(FailGetVersion));
    ASSERT_TRUE(patch.Installed());
    for (int runMode : {0, 1}) {
        context.runMode = runMode;
        EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    }
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_EQ(LogValues(), EarlierLog());
}

TEST_F(ChecksTest, UnreadableVersionFailsTheAdministratorCheck)
{
    IatPatch patch("kernel32.dll", "GetVersionExA", reinterpret_cast<void*>(FailGetVersion));
    ASSERT_TRUE(patch.Installed());
    context.runMode = 1;
    EXPECT_EQ(CheckAdministrator(context), 0);
    EXPECT_EQ(LogValues(),
              (std::vector<std::string>{"PreinstCount=0",
                                        std::string("PreinstLog#0000=") + kNonAdminText}));
}

TEST_F(ChecksTest, RealTokenOfThisUserIsAnAdministrator)
{
    // Wine runs every program as a member of the Administrators group.
    EXPECT_EQ(IsAdministratorsMember(context), 1);
    EXPECT_EQ(CheckAdministrator(context), 1);
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

// Well-known SIDs for the group lists the tests build.
struct Sid {
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    explicit Sid(WELL_KNOWN_SID_TYPE type)
    {
        DWORD size = sizeof(bytes);
        EXPECT_TRUE(CreateWellKnownSid(type, nullptr, bytes, &size));
    }
    PSID Get() { return bytes; }
};

// A group list as GetTokenInformation(TokenGroups) lays it out: the header, the entries,
// then the SIDs they point at, all in one block.
class GroupList {
public:
    void Add(PSID sid, DWORD attributes) { entries_.push_back({sid, attributes}); }

    DWORD Size() const
    {
        DWORD size = static_cast<DWORD>(offsetof(TOKEN_GROUPS, Groups) +
                                        entries_.size() * sizeof(SID_AND_ATTRIBUTES));
        for (const auto& entry : entries_)
            size += GetLengthSid(entry.first);
        return size;
    }

    void WriteTo(void* block) const
    {
        auto* groups = static_cast<TOKEN_GROUPS*>(block);
        groups->GroupCount = static_cast<DWORD>(entries_.size());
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

private:
    std::vector<std::pair<PSID, DWORD>> entries_;
};

const DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

enum class Admins { Present, DenyOnly, Absent };

GroupList BuildGroups(Admins admins, Sid& everyone, Sid& users, Sid& administrators)
{
    GroupList list;
    list.Add(everyone.Get(), kEnabled);
    if (admins == Admins::Present)
        list.Add(administrators.Get(), kEnabled | SE_GROUP_OWNER);
    if (admins == Admins::DenyOnly)
        list.Add(administrators.Get(), SE_GROUP_USE_FOR_DENY_ONLY);
    list.Add(users.Get(), kEnabled);
    return list;
}

struct WalkCase {
    const char* name;
    Admins admins;
    int expected;
};

class GroupWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(GroupWalkTest, FindsTheGroupWhateverItsAttributes)
{
    Sid everyone(WinWorldSid), users(WinBuiltinUsersSid), administrators(WinBuiltinAdministratorsSid);
    GroupList list = BuildGroups(GetParam().admins, everyone, users, administrators);
    std::vector<BYTE> block(list.Size());
    list.WriteTo(block.data());
    EXPECT_EQ(GroupListContains(*reinterpret_cast<TOKEN_GROUPS*>(block.data()),
                                administrators.Get()),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, GroupWalkTest,
    ::testing::Values(WalkCase{"present", Admins::Present, 1},
                      WalkCase{"presentForDenyOnly", Admins::DenyOnly, 1},
                      WalkCase{"absent", Admins::Absent, 0}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST(GroupWalk, EmptyListHoldsNothing)
{
    Sid administrators(WinBuiltinAdministratorsSid);
    TOKEN_GROUPS groups = {};
    EXPECT_EQ(GroupListContains(groups, administrators.Get()), 0);
}

// The token functions as the administrator check sees them: each can be made to fail, the
// group list can be replaced by one built here, and every handle, block and SID obtained
// and released is recorded, so that leaks and the release order show.
enum class FailAt { Nothing, OpenToken, SizeQuery, Alloc, ReadGroups, BuildSid };

struct TokenHooks {
    FailAt failAt = FailAt::Nothing;
    const GroupList* groups = nullptr;  // null: the real token's list
    std::vector<std::pair<std::string, const void*>> events;
};
TokenHooks* g_hooks;

using OpenTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using TokenInfoFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using GlobalAllocFunction = HGLOBAL(WINAPI*)(UINT, SIZE_T);
using GlobalFreeFunction = HGLOBAL(WINAPI*)(HGLOBAL);
using AllocSidFunction = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD,
                                       DWORD, DWORD, DWORD, DWORD, DWORD, PSID*);
using FreeSidFunction = PVOID(WINAPI*)(PSID);
using CloseHandleFunction = BOOL(WINAPI*)(HANDLE);
OpenTokenFunction g_openToken;
TokenInfoFunction g_tokenInfo;
GlobalAllocFunction g_globalAlloc;
GlobalFreeFunction g_globalFree;
AllocSidFunction g_allocSid;
FreeSidFunction g_freeSid;
CloseHandleFunction g_closeHandle;

BOOL WINAPI HookOpenToken(HANDLE process, DWORD access, PHANDLE token)
{
    if (g_hooks->failAt == FailAt::OpenToken) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    BOOL ok = g_openToken(process, access, token);
    if (ok)
        g_hooks->events.push_back({"open token", *token});
    return ok;
}

BOOL WINAPI HookTokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS type, LPVOID buffer,
                          DWORD length, PDWORD needed)
{
    if (g_hooks->failAt == FailAt::SizeQuery && !buffer) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (g_hooks->failAt == FailAt::ReadGroups && buffer) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (type != TokenGroups || !g_hooks->groups)
        return g_tokenInfo(token, type, buffer, length, needed);
    *needed = g_hooks->groups->Size();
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
    HGLOBAL block = g_globalAlloc(flags, size);
    if (block)
        g_hooks->events.push_back({"alloc block", block});
    return block;
}

HGLOBAL WINAPI HookGlobalFree(HGLOBAL block)
{
    g_hooks->events.push_back({"free block", block});
    return g_globalFree(block);
}

BOOL WINAPI HookAllocSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD a0, DWORD a1,
                         DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, PSID* sid)
{
    if (g_hooks->failAt == FailAt::BuildSid) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    BOOL ok = g_allocSid(authority, count, a0, a1, a2, a3, a4, a5, a6, a7, sid);
    if (ok)
        g_hooks->events.push_back({"alloc sid", *sid});
    return ok;
}

PVOID WINAPI HookFreeSid(PSID sid)
{
    g_hooks->events.push_back({"free sid", sid});
    return g_freeSid(sid);
}

BOOL WINAPI HookCloseHandle(HANDLE handle)
{
    g_hooks->events.push_back({"close token", handle});
    return g_closeHandle(handle);
}

// Installs all the hooks for the life of the holder.
class TokenHookPatches {
public:
    explicit TokenHookPatches(TokenHooks* hooks)
    {
        g_hooks = hooks;
        g_openToken = reinterpret_cast<OpenTokenFunction>(openToken_.Original());
        g_tokenInfo = reinterpret_cast<TokenInfoFunction>(tokenInfo_.Original());
        g_globalAlloc = reinterpret_cast<GlobalAllocFunction>(globalAlloc_.Original());
        g_globalFree = reinterpret_cast<GlobalFreeFunction>(globalFree_.Original());
        g_allocSid = reinterpret_cast<AllocSidFunction>(allocSid_.Original());
        g_freeSid = reinterpret_cast<FreeSidFunction>(freeSid_.Original());
        g_closeHandle = reinterpret_cast<CloseHandleFunction>(closeHandle_.Original());
    }
    bool Installed() const
    {
        return openToken_.Installed() && tokenInfo_.Installed() && globalAlloc_.Installed() &&
               globalFree_.Installed() && allocSid_.Installed() && freeSid_.Installed() &&
               closeHandle_.Installed();
    }

private:
    IatPatch openToken_{"advapi32.dll", "OpenProcessToken", reinterpret_cast<void*>(HookOpenToken)};
    IatPatch tokenInfo_{"advapi32.dll", "GetTokenInformation", reinterpret_cast<void*>(HookTokenInfo)};
    IatPatch globalAlloc_{"kernel32.dll", "GlobalAlloc", reinterpret_cast<void*>(HookGlobalAlloc)};
    IatPatch globalFree_{"kernel32.dll", "GlobalFree", reinterpret_cast<void*>(HookGlobalFree)};
    IatPatch allocSid_{"advapi32.dll", "AllocateAndInitializeSid", reinterpret_cast<void*>(HookAllocSid)};
    IatPatch freeSid_{"advapi32.dll", "FreeSid", reinterpret_cast<void*>(HookFreeSid)};
    IatPatch closeHandle_{"kernel32.dll", "CloseHandle", reinterpret_cast<void*>(HookCloseHandle)};
};

// The release events expected for what was obtained: the SID, the block, the token, each
// released once with the value obtained.
std::vector<std::pair<std::string, const void*>> ReleasesFor(
    const std::vector<std::pair<std::string, const void*>>& events)
{
    std::vector<std::pair<std::string, const void*>> obtained, releases;
    for (const auto& event : events) {
        if (event.first == "open token" || event.first == "alloc block" ||
            event.first == "alloc sid")
            obtained.push_back(event);
    }
    for (auto it = obtained.rbegin(); it != obtained.rend(); ++it) {
        std::string name = it->first == "open token"    ? "close token"
                           : it->first == "alloc block" ? "free block"
                                                        : "free sid";
        releases.push_back({name, it->second});
    }
    return releases;
}

std::vector<std::pair<std::string, const void*>> Releases(
    const std::vector<std::pair<std::string, const void*>>& events)
{
    std::vector<std::pair<std::string, const void*>> releases;
    for (const auto& event : events) {
        if (event.first == "close token" || event.first == "free block" ||
            event.first == "free sid")
            releases.push_back(event);
    }
    return releases;
}

struct FailureCase {
    const char* name;
    FailAt failAt;
    size_t obtained;  // how many of token, block and SID were obtained before the failure
};

class AdministratorFailureTest : public ChecksTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AdministratorFailureTest, LogsOnceReportsAndReleasesWhatItGot)
{
    const FailureCase& c = GetParam();
    context.runMode = 1;
    TokenHooks hooks;
    hooks.failAt = c.failAt;
    int result;
    {
        TokenHookPatches patches(&hooks);
        ASSERT_TRUE(patches.Installed());
        result = CheckAdministrator(context);
    }
    EXPECT_EQ(result, 0);
    std::vector<std::string> expected = {"PreinstCount=1",
                                         std::string("PreinstLog#0000=") + kNonAdminUser,
                                         std::string("PreinstLog#0001=") + kNonAdminText};
    EXPECT_EQ(LogValues(), expected);
    EXPECT_EQ(hooks.events.size(), 2 * c.obtained);
    EXPECT_EQ(Releases(hooks.events), ReleasesFor(hooks.events));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AdministratorFailureTest,
    ::testing::Values(FailureCase{"tokenNotOpened", FailAt::OpenToken, 0},
                      FailureCase{"sizeNotRead", FailAt::SizeQuery, 1},
                      FailureCase{"noMemory", FailAt::Alloc, 1},
                      FailureCase{"groupsNotRead", FailAt::ReadGroups, 2},
                      FailureCase{"sidNotBuilt", FailAt::BuildSid, 2}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ChecksTest, RealTokenIsReleasedSidFirstTokenLast)
{
    TokenHooks hooks;
    {
        TokenHookPatches patches(&hooks);
        ASSERT_TRUE(patches.Installed());
        EXPECT_EQ(IsAdministratorsMember(context), 1);
    }
    ASSERT_EQ(hooks.events.size(), 6u);
    EXPECT_EQ(hooks.events[0].first, "open token");
    EXPECT_EQ(hooks.events[1].first, "alloc block");
    EXPECT_EQ(hooks.events[2].first, "alloc sid");
    EXPECT_EQ(Releases(hooks.events), ReleasesFor(hooks.events));
}

TEST_F(ChecksTest, UserWithTheGroupForDenyOnlyPasses)
{
    Sid everyone(WinWorldSid), users(WinBuiltinUsersSid), administrators(WinBuiltinAdministratorsSid);
    GroupList list = BuildGroups(Admins::DenyOnly, everyone, users, administrators);
    TokenHooks hooks;
    hooks.groups = &list;
    TokenHookPatches patches(&hooks);
    ASSERT_TRUE(patches.Installed());
    EXPECT_EQ(CheckAdministrator(context), 1);
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

TEST_F(ChecksTest, UserWithoutTheGroupIsToldOnceAndNoErrorIsLogged)
{
    Sid everyone(WinWorldSid), users(WinBuiltinUsersSid), administrators(WinBuiltinAdministratorsSid);
    GroupList list = BuildGroups(Admins::Absent, everyone, users, administrators);
    TokenHooks hooks;
    hooks.groups = &list;
    std::string seenText;
    g_fakeAnswer = 0;
    BoxWatcher watcher(kCaption, IDOK, [&seenText](HWND box) { seenText = MessageBoxText(box); });
    int result;
    {
        TokenHookPatches patches(&hooks);
        ASSERT_TRUE(patches.Installed());
        result = CheckAdministrator(context);
    }
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seenText, kNonAdminText);
    ASSERT_EQ(g_boxCalls.size(), 1u);
    EXPECT_EQ(g_boxCalls[0].text, kNonAdminText);
    std::vector<std::string> expected = {"PreinstCount=0",
                                         std::string("PreinstLog#0000=") + kNonAdminText};
    EXPECT_EQ(LogValues(), expected);
}

}  // namespace
