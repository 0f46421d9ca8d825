// PURPOSE: command dispatch, --help and --version, and the helpers the commands share.
#include "commands.h"

#include <map>

namespace preinst {

namespace {

const char kVersion[] = "1.0.0.4";

const char kToolHelp[] =
    "Usage: preinst COMMAND ARGUMENTS...\n"
    "Prepares and checks the Install.ini of a product CD, and reads what setup left on a machine.\n"
    "\n"
    "Commands:\n"
    "  seal INI SECTION ENTRY VALUE [--text|--number]   write ENTRY as a protected entry\n"
    "  seal INI SECTION ENTRY --bytes HEX               the same for raw bytes\n"
    "  open INI SECTION ENTRY                           check and print an entry as setup reads "
    "it\n"
    "  lint CD_DIR                                      check CD_DIR/Install.ini before pressing "
    "the CD\n"
    "  log FILE.reg                                     print the progress log of an exported "
    "Installer key\n"
    "  record FILE.reg KEY VALUE                        check and open a protected registry "
    "record\n"
    "  record --hex HEX                                 the same for the record's bytes\n"
    "\n"
    "  preinst COMMAND --help   help on one command\n"
    "  preinst --version        the tool's version\n"
    "\n"
    "Exit status: 0 success, 1 the entry, CD, log or record has a problem, 2 the command could not "
    "run.\n";

const std::map<std::string, const char*>& CommandHelp()
{
    static const std::map<std::string, const char*> help = {
        {"seal",
         "Usage: preinst seal INI SECTION ENTRY VALUE [--text | --number]\n"
         "       preinst seal INI SECTION ENTRY --bytes HEX\n"
         "Writes ENTRY of SECTION in the file INI as a protected entry: the header entry "
         "\"_ENTRY\"\n"
         "and the enciphered data entry, in the hexadecimal form WritePrivateProfileStructA "
         "writes.\n"
         "  --text     (default) VALUE is a text, stored with its terminating zero: at most 259 "
         "bytes\n"
         "  --number   VALUE is a signed 32-bit decimal number, stored as its decimal text\n"
         "  --bytes    HEX (pairs of hexadecimal digits, 1 to 260 bytes) is stored as it is (type "
         "3)\n"
         "Every other line of INI stays as it was; an existing plain or protected ENTRY is "
         "replaced;\n"
         "the section or the file is created when missing. The file is replaced in one step.\n"
         "Exit status 2, with the file unchanged, for a value setup could never read.\n"},
        {"open",
         "Usage: preinst open INI SECTION ENTRY\n"
         "Reads ENTRY of SECTION in the file INI as setup reads it, plain or protected, and prints "
         "it.\n"
         "A protected entry that fails its checks is reported with the checks it fails (digest, "
         "size,\n"
         "magic). Exit status 1 when the entry is missing or does not read, 2 when INI cannot be "
         "read.\n"},
        {"lint",
         "Usage: preinst lint CD_DIR\n"
         "Reads CD_DIR/Install.ini as setup reads it and reports every problem to fix before the "
         "CD is\n"
         "pressed, as FILE:LINE: error: ... or FILE:LINE: warning: ... .\n"
         "Exit status 0 when no error was found (warnings allowed), 1 when one was, 2 when CD_DIR\n"
         "cannot be read.\n"},
        {"log",
         "Usage: preinst log FILE.reg\n"
         "Prints the progress log held in a registry export of a product's Installer key (REGEDIT4 "
         "or\n"
         "version 5.00): the CD directory value, the lines up to the counter PreinstCount in "
         "order, then\n"
         "the higher lines left over from an earlier run, marked \"old\".\n"
         "Make the export on the customer's machine with\n"
         "  reg export \"HKLM\\<product key>\\Installer\" log.reg\n"
         "Exit status 1 when the file holds no progress log, 2 when it cannot be read.\n"},
        {"record",
         "Usage: preinst record FILE.reg KEY VALUE\n"
         "       preinst record --hex HEX\n"
         "Checks a protected registry record (a REG_BINARY value, or its bytes in hexadecimal) "
         "and\n"
         "prints its value type and its deciphered value. Exit status 1 when the record is not\n"
         "well-formed, 2 when it cannot be read.\n"},
    };
    return help;
}

bool IsHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "/?";
}

}  // namespace

int RunPreinst(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (args.empty()) {
        err << kToolHelp;
        return ExitCannotRun;
    }
    const std::string& command = args[0];
    if (IsHelp(command)) {
        out << kToolHelp;
        return ExitOk;
    }
    if (command == "--version") {
        out << "preinst " << kVersion << "\n";
        return ExitOk;
    }
    auto help = CommandHelp().find(command);
    if (help == CommandHelp().end()) {
        err << "preinst: unknown command \"" << command << "\"; see preinst --help\n";
        return ExitCannotRun;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    for (const std::string& arg : rest) {
        if (arg == "--help") {
            out << help->second;
            return ExitOk;
        }
    }
    if (command == "seal")
        return RunSeal(rest, out, err);
    if (command == "open")
        return RunOpen(rest, out, err);
    if (command == "lint")
        return RunLint(rest, out, err);
    if (command == "log")
        return RunLog(rest, out, err);
    return RunRecord(rest, out, err);
}

}  // namespace preinst
