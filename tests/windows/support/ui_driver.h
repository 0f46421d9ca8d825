// Driving the program's windows from a test: find a message box or dialog by caption, read
// its texts and styles, press its buttons.
#ifndef SETUP_TESTS_SUPPORT_UI_DRIVER_H
#define SETUP_TESTS_SUPPORT_UI_DRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace testsupport {

// The first visible top-level window with this caption (of process pid, when not 0), or
// null when none appears within the time.
HWND WaitForWindow(const std::string& caption, DWORD timeoutMs, DWORD pid = 0);
std::string WindowText(HWND window);
// The text of a message box (its static text control).
std::string MessageBoxText(HWND box);
void PressButton(HWND dialog, int id);
// True when the window is gone within the time.
bool WaitForWindowGone(HWND window, DWORD timeoutMs);

// Watches on a thread of its own for a window with the caption, hands it to the callback
// and then presses the button. Used when the code under test blocks in a modal box on the
// test's own thread.
class BoxWatcher {
public:
    BoxWatcher(const std::string& caption, int button, std::function<void(HWND)> inspect,
               DWORD timeoutMs = 20000);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    // Waits for the thread; true when the window was seen.
    bool Seen();

private:
    std::thread thread_;
    bool seen_ = false;
};

}  // namespace testsupport

#endif
