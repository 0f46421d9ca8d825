// PURPOSE: the commands of preinst, callable in-process so that the tests run them as the
// command line does.
#ifndef PREINST_COMMANDS_H
#define PREINST_COMMANDS_H

#include <ostream>
#include <string>
#include <vector>

namespace preinst {

// Exit statuses shared by all commands.
enum ExitStatus { ExitOk = 0, ExitFound = 1, ExitCannotRun = 2 };

// Runs the tool with its arguments (without the program name). The result goes to `out`,
// messages to `err`; returns the exit status.
int RunPreinst(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int RunSeal(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunOpen(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunLint(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunLog(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunRecord(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace preinst

#endif
