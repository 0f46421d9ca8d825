// The silent start, the Yes/No question and the administrator check in this process, on the
// real registry, real message boxes and the real process token; the group walk on group
// lists built here; failures of the token functions injected through the import table.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/run_context.h"
#include "resource.h"
#include "support/import_hook.h"
#include "support/progress_log.h"
#include "support/registry.h"
#include "support/token_hooks.h"
#include "support/ui_driver.h"
#include "ui/checks.h"

using namespace testsupport;

namespace {

// The caption the question box must carry; BoxWatcher also uses it to find the live box.
const char kCaption[] = "Bulwark Setup";
// The question text put into the context; the test compares it with the text the real box
// displayed.
const char kQuestion[] =
    "This product will be installed in your computer.\n\nDo you want to install now?";
// The single line a silent start writes into a freshly started log.
const char kSilentStart[] = "PreInstallation started in silent mode.";
// Logged before kNonAdminText only when a token step fails, never when the group is simply absent.
const char kNonAdminUser[] = "Error (18): Cannot installer as Non Admin user.";
// Both logged and shown to the user when the Administrators group is not found.
const char kNonAdminText[] =
    "You must be a user with administrative rights to install this product. Please log in as "
    "an Administrator.";

// MessageBoxA watched on its way to the system: how often, with what, and answered here
// instead of shown unless the test wants the real box (a box that nobody answers would
// hang a failing test).
struct BoxCall {
    std::string text;
    std::string caption;
    // Kept as passed, so the exact MB_ combination can be checked even when no real box appears.
    UINT flags;
};
// Every call through the hook, including answered and failing ones; SetUp clears it, and tests
// expecting no box check that it is empty.
std::vector<BoxCall> g_boxCalls;
int g_fakeAnswer;  // 0: show the box for real; by default every box is answered No
decltype(&MessageBoxA) g_showBox;  // what shows a real box: the system's, or a failing one

// Records the call before deciding how to answer, so faked, real and failing boxes are all
// counted; null text or caption becomes "" so no std::string is built from null. A nonzero
// g_fakeAnswer is returned as the button pressed; otherwise the call goes to g_showBox, and its
// result, including FailMessageBox's 0, reaches the code under test.
int WINAPI WatchMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags)
{
    g_boxCalls.push_back({text ? text : "", caption ? caption : "", flags});
    if (g_fakeAnswer)
        return g_fakeAnswer;
    return g_showBox(owner, text, caption, flags);
}

// Member order matters: logKey is built from product's path and log reads logKey, so product must
// be declared first.
class ChecksTest : public ::testing::Test {
protected:
    // The log key is a subkey of this key, so a test can tell deleting the log from deleting the
    // product key.
    ScratchKey product{HKEY_LOCAL_MACHINE, "Checks"};
    std::string logKey = product / "Installer";
    ProgressLog log{logKey};
    RunContext context;
    ImportHook<WatchMessageBox> boxHook{"user32.dll", "MessageBoxA"};

    // The globals outlive each test, so they are reset here: g_showBox goes back to the real
    // MessageBoxA in case a test replaced it, and an unexpected box is answered No at once rather
    // than waiting.
    void SetUp() override
    {
        // Without the hook a real box could appear and block, so the test stops here.
        ASSERT_TRUE(boxHook.Installed());
        g_showBox = ImportHook<WatchMessageBox>::Original();
        g_boxCalls.clear();
        g_fakeAnswer = IDNO;
        // Each test starts with the product key, log key, caption, question and non-admin text
        // set; tests then change only runMode or confirmText.
        lstrcpyA(context.productKey, product.Path().c_str());
        lstrcpyA(context.logKeyPath, logKey.c_str());
        lstrcpyA(context.caption, kCaption);
        lstrcpyA(context.confirmText, kQuestion);
        lstrcpyA(context.ntMessage, "Quillon Bulwark Online does not support Windows NT");
        lstrcpyA(context.nonAdminText, kNonAdminText);
    }

    // An earlier run's log: a line, the counter and the CD directory value.
    void WriteEarlierLog()
    {
        // Gives the key PreinstCount=7 and the line PreinstLog#0007=earlier, as EarlierLog
        // expects.
        log.WriteEarlier(7, {{7, "earlier"}});
        // A value that is not a log line, so the tests can tell removing the whole key from
        // removing only the lines.
        WriteValue(HKEY_LOCAL_MACHINE, logKey, "BwoDownloadPath", REG_SZ, "D:", 2);
    }

    // Every value of the log key as name=text (the counter as a number), sorted.
    std::vector<std::string> LogValues() { return log.Values(); }

    // The log key untouched, in the same sorted order LogValues returns.
    std::vector<std::string> EarlierLog()
    {
        return {"BwoDownloadPath=D:", "PreinstCount=7", "PreinstLog#0007=earlier"};
    }
};

// What the user saw of the question box.
struct SeenQuestion {
    std::string text;
    // True only when Yes and No exist and neither OK nor Cancel does.
    bool yesNoOnly = false;
    bool questionIcon = false;
};

// Called by BoxWatcher on the live box before it presses a button; fills seen for the test to
// check afterwards.
void InspectQuestion(HWND box, SeenQuestion* seen)
{
    seen->text = MessageBoxText(box);
    seen->yesNoOnly = GetDlgItem(box, IDYES) && GetDlgItem(box, IDNO) && !GetDlgItem(box, IDOK) &&
                      !GetDlgItem(box, IDCANCEL);
    // The icon is read from the box's static control with that id and compared with the system's
    // shared question icon handle; a box without an icon gives null, which does not count.
    HICON icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, 0x440, STM_GETICON, 0, 0));
    seen->questionIcon = icon != nullptr && icon == LoadIconA(nullptr, IDI_QUESTION);
}

// runMode goes into the context, button is what the watcher presses, expected is the return value.
struct AnswerCase {
    const char* name;
    int runMode;
    int button;
    int expected;
};

class QuestionTest : public ChecksTest, public ::testing::WithParamInterface<AnswerCase> {};

// Here the box is real: the watcher reads it and answers it, and the hook only records the call.
TEST_P(QuestionTest, AsksOutsideSilentModeAndClearsTheLogOnlyOnYes)
{
    const AnswerCase& c = GetParam();
    WriteEarlierLog();
    context.runMode = c.runMode;
    // Zero makes WatchMessageBox forward to the real MessageBoxA so the watcher has a box to
    // press.
    g_fakeAnswer = 0;
    SeenQuestion seen;
    BoxWatcher watcher(kCaption, c.button, [&seen](HWND box) { InspectQuestion(box, &seen); });
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), c.expected);
    // Without a box, seen is still empty, so the checks below would say nothing useful.
    ASSERT_TRUE(watcher.Seen());

    EXPECT_EQ(seen.text, kQuestion);
    EXPECT_TRUE(seen.yesNoOnly);
    EXPECT_TRUE(seen.questionIcon);
    // Exactly one call: the question, and no second box for the answer.
    ASSERT_EQ(g_boxCalls.size(), 1u);
    EXPECT_EQ(g_boxCalls[0].caption, kCaption);
    // Wine does not raise a box to the top, so the flags are read on their way.
    EXPECT_EQ(g_boxCalls[0].flags,
              static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST));

    // Yes removes the log key and everything in it, while the product key above it stays.
    if (c.expected == 1) {
        // The whole key is gone: lines, counter and CD directory; nothing is logged here.
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, product.Path()));
    } else {
        EXPECT_EQ(LogValues(), EarlierLog());
    }
}

// runMode 0, 2 and -1 all ask; only runMode 1 is silent, as a later test shows. The lambda gives
// each case a readable name.
INSTANTIATE_TEST_SUITE_P(
    Answers, QuestionTest,
    ::testing::Values(AnswerCase{"runMode0Yes", 0, IDYES, 1},
                      AnswerCase{"runMode0No", 0, IDNO, 0},
                      AnswerCase{"runMode2Yes", 2, IDYES, 1},
                      AnswerCase{"runMode2No", 2, IDNO, 0},
                      AnswerCase{"runModeMinus1Yes", -1, IDYES, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// With the product key gone, Yes still returns 1, and no log key is created.
TEST_F(ChecksTest, YesCreatesTheProductKeyWhenMissing)
{
    // With no product key at all there is nothing to delete; the run still goes on.
    DeleteTree(HKEY_LOCAL_MACHINE, product.Path());
    g_fakeAnswer = IDYES;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

// Each answer is returned by the hook without showing a box; 0x7FFF is a value that no button in
// the question returns.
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

// Stands in for a MessageBoxA that fails: it returns 0 and sets a last error.
int WINAPI FailMessageBox(HWND, LPCSTR, LPCSTR, UINT)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

// A failed box returns 0, which is not Yes, so the run stops and the earlier log stays.
TEST_F(ChecksTest, QuestionThatCannotBeShownStops)
{
    WriteEarlierLog();
    // Zero is needed so the call reaches g_showBox, which now fails.
    g_fakeAnswer = 0;
    g_showBox = FailMessageBox;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 0);
    EXPECT_EQ(LogValues(), EarlierLog());
}

// Silent start deletes the old log key and starts again at counter 0: PreinstLog#0000 holds
// kSilentStart, and BwoDownloadPath is gone with the key.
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
    // The subkey keeps the log key in place, so the log continues: counter 7 becomes 8 and the
    // silent-start line is added as #0008 after #0007.
    WriteDword(HKEY_LOCAL_MACHINE, logKey + "\\Child", "x", 1);
    context.runMode = 1;
    EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    std::vector<std::string> expected = {"BwoDownloadPath=D:", "PreinstCount=8",
                                         "PreinstLog#0007=earlier",
                                         std::string("PreinstLog#0008=") + kSilentStart};
    EXPECT_EQ(LogValues(), expected);
}

// An empty question text returns 1 in both asking modes without showing a box or deleting the log.
TEST_F(ChecksTest, NoQuestionTextAsksNothingAndDeletesNothing)
{
    WriteEarlierLog();
    // Only the first character is cleared, which is enough to make the text empty.
    context.confirmText[0] = '\0';
    for (int runMode : {0, 2}) {
        context.runMode = runMode;
        EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    }
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_EQ(LogValues(), EarlierLog());
}

// Makes GetVersionExA fail the way the system reports it: FALSE with a last error.
BOOL WINAPI FailGetVersion(LPOSVERSIONINFOA)
{
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// With no version, both the question and the silent log reset are skipped, and 1 is returned in
// modes 0 and 1.
TEST_F(ChecksTest, UnreadableVersionSkipsTheWholeConfirmation)
{
    WriteEarlierLog();
    // The patch is local, so GetVersionExA works again once this test ends.
    ImportHook<FailGetVersion> patch("kernel32.dll", "GetVersionExA");
    ASSERT_TRUE(patch.Installed());
    for (int runMode : {0, 1}) {
        context.runMode = runMode;
        EXPECT_EQ(CheckNtPolicyAndConfirm(context), 1);
    }
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_EQ(LogValues(), EarlierLog());
}

// A missing version counts as no administrator: 0 is returned and only kNonAdminText is logged, in
// a new log with counter 0, without the kNonAdminUser line.
TEST_F(ChecksTest, UnreadableVersionFailsTheAdministratorCheck)
{
    ImportHook<FailGetVersion> patch("kernel32.dll", "GetVersionExA");
    ASSERT_TRUE(patch.Installed());
    // Mode 1 so the failure is logged without a box to answer.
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
    // Success writes nothing, so the log key is never created.
    EXPECT_EQ(CheckAdministrator(context), 1);
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

// Attributes of an ordinary enabled group in a token.
const DWORD kEnabled = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;

enum class Admins { Present, DenyOnly, Absent };

// Everyone first and Users last, with Administrators between them when present, so the walk has to
// look past the first entry.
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

// The list is written into a block laid out as TOKEN_GROUPS and walked as one; deny-only still
// gives 1, so only the SID decides and the attributes do not.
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
    // Zero-initialised, so GroupCount is 0 and nothing is walked.
    TOKEN_GROUPS groups = {};
    EXPECT_EQ(GroupListContains(groups, administrators.Get()), 0);
}

struct FailureCase {
    const char* name;
    // The token step that TokenHooks makes fail.
    FailAt failAt;
    size_t obtained;  // how many of token, block and SID were obtained before the failure
};

class AdministratorFailureTest : public ChecksTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

// Each resource obtained gives two events, one taken and one released; Releases and ReleasesFor
// must agree, so everything taken is given back.
TEST_P(AdministratorFailureTest, LogsOnceReportsAndReleasesWhatItGot)
{
    const FailureCase& c = GetParam();
    // Mode 1 so no box is shown.
    context.runMode = 1;
    TokenHooks hooks;
    hooks.failAt = c.failAt;
    int result;
    {
        // The patches live only in this block, so the log is read with the real functions back in
        // place.
        TokenHookPatches patches(&hooks);
        ASSERT_TRUE(patches.Installed());
        result = CheckAdministrator(context);
    }
    EXPECT_EQ(result, 0);
    // A failed step logs two lines: kNonAdminUser as #0000, then kNonAdminText as #0001, which
    // leaves the counter at 1.
    std::vector<std::string> expected = {"PreinstCount=1",
                                         std::string("PreinstLog#0000=") + kNonAdminUser,
                                         std::string("PreinstLog#0001=") + kNonAdminText};
    EXPECT_EQ(LogValues(), expected);
    // For example, groupsNotRead obtained the token and the block, which gives 4 events.
    EXPECT_EQ(hooks.events.size(), 2 * c.obtained);
    EXPECT_EQ(Releases(hooks.events), ReleasesFor(hooks.events));
}

// The steps in the order they are taken, with how many resources exist when each one fails: 0
// before the token, 1 before the block, 2 before the SID.
INSTANTIATE_TEST_SUITE_P(
    Steps, AdministratorFailureTest,
    ::testing::Values(FailureCase{"tokenNotOpened", FailAt::OpenToken, 0},
                      FailureCase{"sizeNotRead", FailAt::SizeQuery, 1},
                      FailureCase{"noMemory", FailAt::Alloc, 1},
                      FailureCase{"groupsNotRead", FailAt::ReadGroups, 2},
                      FailureCase{"sidNotBuilt", FailAt::BuildSid, 2}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A full successful check takes three resources and releases all three, which gives 6 events; the
// first three are the acquisitions in this order.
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
    // The hooked token reports this built list, so Administrators appears only as deny-only.
    GroupList list = BuildGroups(Admins::DenyOnly, everyone, users, administrators);
    TokenHooks hooks;
    hooks.groups = &list;
    TokenHookPatches patches(&hooks);
    ASSERT_TRUE(patches.Installed());
    // This passes, so no box is shown and no log key is created.
    EXPECT_EQ(CheckAdministrator(context), 1);
    EXPECT_TRUE(g_boxCalls.empty());
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, logKey));
}

TEST_F(ChecksTest, UserWithoutTheGroupIsToldOnceAndNoErrorIsLogged)
{
    Sid everyone(WinWorldSid), users(WinBuiltinUsersSid), administrators(WinBuiltinAdministratorsSid);
    // The hooked token lists Everyone and Users only.
    GroupList list = BuildGroups(Admins::Absent, everyone, users, administrators);
    TokenHooks hooks;
    hooks.groups = &list;
    std::string seenText;
    // Zero makes the box real so the watcher can read it and press OK.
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
    // Only kNonAdminText is logged, and only once, at counter 0; kNonAdminUser belongs to token
    // failures.
    std::vector<std::string> expected = {"PreinstCount=0",
                                         std::string("PreinstLog#0000=") + kNonAdminText};
    EXPECT_EQ(LogValues(), expected);
}

}  // namespace
