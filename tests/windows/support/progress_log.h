// The progress log that a run leaves under HKLM\<product key>\Installer, read back as
// support staff read it, and an earlier run's log written for a run to find.
#ifndef SETUP_TESTS_SUPPORT_PROGRESS_LOG_H
#define SETUP_TESTS_SUPPORT_PROGRESS_LOG_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ProgressLog {
public:
    // logKey: the path of the log key below HKEY_LOCAL_MACHINE.
    explicit ProgressLog(std::string logKey) : key_(std::move(logKey)) {}

    const std::string& Key() const { return key_; }
    // The text of line number (without the zero the registry may add); "<none>" when the
    // line does not exist.
    std::string Line(DWORD number) const;
    // The line the counter names, the last one written; "<no counter>" without a counter.
    std::string LastLine() const;
    // The lines from number first up to the counter, in order; a missing one reads
    // "<none>". Empty without a counter.
    std::vector<std::string> Lines(DWORD first = 0) const;
    // Every line present, as "PreinstLog#nnnn=<text>", in the order of their numbers.
    std::vector<std::string> NamedLines() const;
    // Every value of the log key as "name=<text>" (a REG_DWORD as its number), sorted.
    std::vector<std::string> Values() const;
    // Whether the key holds no value at all (or does not exist).
    bool Empty() const;

    // Writes the log of an earlier run: the lines given (number, text) and the counter.
    void WriteEarlier(DWORD counter, const std::vector<std::pair<DWORD, std::string>>& lines) const;

private:
    std::string key_;
};

// "PreinstLog#%04u" of number.
std::string LineName(DWORD number);

}  // namespace testsupport

#endif
