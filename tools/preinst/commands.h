// PURPOSE: the commands of preinst, callable in-process so that the tests run them as the
// command line does, and the command line they are given, parsed.
#ifndef PREINST_COMMANDS_H
#define PREINST_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace preinst {

// Exit statuses shared by all commands.
enum ExitStatus { ExitOk = 0, ExitFound = 1, ExitCannotRun = 2 };

// One command's arguments: its options, checked against the ones it knows, and the rest.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // in order; "" for a flag

    bool Has(const std::string& name) const;
    // The value of the option's last occurrence ("" when it was not given).
    std::string Value(const std::string& name) const;
};

// Runs the tool with its arguments (without the program name). The result goes to `out`,
// messages to `err`; returns the exit status.
int RunPreinst(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int RunSeal(const Arguments& args, std::ostream& out, std::ostream& err);
int RunOpen(const Arguments& args, std::ostream& out, std::ostream& err);
int RunLint(const Arguments& args, std::ostream& out, std::ostream& err);
int RunLog(const Arguments& args, std::ostream& out, std::ostream& err);
int RunRecord(const Arguments& args, std::ostream& out, std::ostream& err);
int RunExplain(const Arguments& args, std::ostream& out, std::ostream& err);

// The usage lines of a command, for messages about its arguments.
std::string CommandUsage(const std::string& command);

// A compiler-style diagnostic: "FILE:LINE: error: TEXT" (no ":LINE" for line 0), FILE as the
// user named it.
void Diagnose(std::ostream& stream, const std::string& file, size_t line, bool error,
              const std::string& text);

// Says "preinst COMMAND: TEXT" and the command's usage on `err`; returns ExitCannotRun.
int UsageError(const std::string& command, const std::string& text, std::ostream& err);

}  // namespace preinst

#endif
