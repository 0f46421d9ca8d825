/*
 * Polls the top-level windows for one with a given caption, reads window and message box texts,
 * and posts button clicks. BoxWatcher runs that search on its own thread, so it can answer a modal
 * box that blocks the test's own thread.
 */
#include "support/ui_driver.h"

namespace testsupport {
namespace {

struct Search {
    const std::string* caption;
    DWORD pid;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM parameter)
{
    Search* search = reinterpret_cast<Search*>(parameter);
    if (!IsWindowVisible(window))
        return TRUE;
    if (search->pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid != search->pid)
            return TRUE;
    }
    if (WindowText(window) != *search->caption)
        return TRUE;
    search->found = window;
    // FALSE ends EnumWindows at the first match.
    return FALSE;
}

}  // namespace

HWND WaitForWindow(const std::string& caption, DWORD timeoutMs, DWORD pid)
{
    DWORD start = GetTickCount();
    for (;;) {
        Search search = {&caption, pid, nullptr};
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; the list
        // is searched again every 20 ms.
        if (GetTickCount() - start > timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

std::string WindowText(HWND window)
{
    char text[4096] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

std::string MessageBoxText(HWND box)
{
    // The text of a message box is its static control 0xFFFF.
    char text[4096] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
    return text;
}

void PressButton(HWND dialog, int id)
{
    // Posted, not sent, so the call returns at once and the click is handled by the box's own
    // message loop.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    // A window that still exists but is hidden counts as gone.
    while (IsWindow(window) && IsWindowVisible(window)) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

BoxWatcher::BoxWatcher(const std::string& caption, int button,
                       std::function<void(HWND)> inspect, DWORD timeoutMs)
{
    DWORD pid = GetCurrentProcessId();
    // The thread looks only for windows of this process; seen_ is written here and read by Seen
    // only after the join.
    thread_ = std::thread([this, caption, button, inspect, timeoutMs, pid] {
        HWND box = WaitForWindow(caption, timeoutMs, pid);
        if (!box)
            return;
        seen_ = true;
        if (inspect)
            inspect(box);
        PressButton(box, button);
    });
}

BoxWatcher::~BoxWatcher()
{
    // Joining blocks until the box has been answered or the wait has timed out, which is up to
    // timeoutMs.
    if (thread_.joinable())
        thread_.join();
}

bool BoxWatcher::Seen()
{
    if (thread_.joinable())
        thread_.join();
    return seen_;
}

}  // namespace testsupport
