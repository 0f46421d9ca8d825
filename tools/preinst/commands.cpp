// PURPOSE: command dispatch, --help and --version, and the helpers the commands share.
#include "commands.h"

#include <map>

#include "key_fingerprint.h"

namespace preinst {

namespace {

// The version that --version prints, together with the key fingerprint.
const char kVersion[] = "1.0.0.4";

// The whole tool's help. It goes to the output for --help, -h or /?, and to the error stream with
// ExitCannotRun when no command is given.
const char kToolHelp[] = R"(Usage: preinst COMMAND [OPTIONS] [--] ARGUMENTS...
Prepares and checks the Install.ini of a product CD, and reads what setup left on a machine.

Commands:
  seal INI SECTION ENTRY VALUE [--text|--number]   write ENTRY as a protected entry
  seal INI SECTION ENTRY --bytes HEX               the same for raw bytes
  open INI SECTION ENTRY                           check and print an entry as setup reads it
  lint CD                                          check a CD's Install.ini before pressing the CD
  explain CD                                       the run setup would make from the CD, step by step
  log FILE.reg                                     print the progress log of an exported Installer key
  record FILE.reg KEY VALUE                        check and open a protected registry record
  record --hex HEX                                 the same for the record's bytes

  preinst COMMAND --help   help on one command (also -h)
  preinst --version        the tool's version and the fingerprint of its cipher keys

Exit status: 0 success, 1 the entry, CD, log or record has a problem, 2 the command could not run.
)";

// What each command knows: its help, the options it takes, and how to run it.
struct OptionSpec {
    // Matched against the text after -- and before any =.
    const char* name;
    // True when the option takes a value, given either after = or as the next argument.
    bool takesValue;
};

struct Command {
    const char* name;
    // The text --help prints. CommandUsage copies its leading lines that begin with Usage: or with
    // seven spaces, so a new command's usage lines must keep that form.
    std::string help;
    std::vector<OptionSpec> options;
    // Gets the parsed arguments and the output and error streams, and returns the process exit
    // status.
    int (*run)(const Arguments&, std::ostream&, std::ostream&);
};

const std::vector<Command>& Commands()
{
    // Built once, on the first call; this order is the order in which FindCommand searches.
    static const std::vector<Command> commands = {
        {"seal",
         R"(Usage: preinst seal [--text | --number] [--] INI SECTION ENTRY VALUE
       preinst seal --bytes HEX [--] INI SECTION ENTRY
Writes ENTRY of SECTION in the file INI as a protected entry: the header entry "_ENTRY" and the
enciphered data entry, in the hexadecimal form WritePrivateProfileStructA writes.
  --text      (default) VALUE is a text, stored with its terminating zero: at most 259 bytes
  --number    VALUE is a signed 32-bit decimal number, stored as its decimal text
  --bytes HEX the bytes (pairs of hexadecimal digits, 1 to 260 bytes) are stored as they are
              (type 3)
  --          ends the options: a VALUE that begins with - goes after it (a negative number
              needs none)
Every other line of INI stays as it was; an existing plain or protected ENTRY is replaced; the
section or the file is created when missing. The file is replaced in one step; a symbolic link
stays a link and its target is written.
Exit status 2, with the file unchanged, for a value setup could never read and for an INI in
UTF-16 or in UTF-8 with a byte order mark (setup would read no entry of it).
)",
         {{"text", false}, {"number", false}, {"bytes", true}},
         RunSeal},
        {"open",
         R"(Usage: preinst open [--] INI SECTION ENTRY
Reads ENTRY of SECTION in the file INI as setup reads it, plain or protected, and prints it.
A protected entry that fails its checks is reported with the checks it fails (digest, size,
magic). Exit status 1 when the entry is missing or does not read, 2 when INI cannot be read.
)",
         {},
         RunOpen},
        {"lint",
         R"(Usage: preinst lint [--strict] [--codepage N] [--] CD
Reads the Install.ini of a CD (CD is the CD's folder or its Install.ini) as setup reads it and
reports every problem to fix before the CD is pressed, as FILE:LINE: error: ... or
FILE:LINE: warning: ..., FILE named as on the command line. The CD's setup.exe must carry the
fingerprint of the cipher keys this preinst was built with (preinst --version): an error when it
carries another, a warning when there is none.
  --strict      warnings count as errors (exit status 1)
  --codepage N  the code page of Install.ini's texts and file names: 1252 (the default, Western
                European Windows), 1250, 1251, 932, ...
Exit status 0 when no error was found (warnings allowed), 1 when one was, 2 when CD cannot be
read.
)",
         {{"strict", false}, {"codepage", true}},
         RunLint},
        {"explain",
         R"(Usage: preinst explain [--json] [--codepage N] [--] CD
Prints the run that setup.exe would make from a CD (CD is the CD's folder or its Install.ini),
step by step in setup's own order: every setting as setup resolves it (plain or protected entry,
product default or built-in text, and why a protected entry that fails its checks is taken as
absent), the NT policy, the question, the agreement, the command lines as they would be started
(the CD's directory shown as <CD>), whether setup waits and its exit code, every registry value
deleted in the order of deletion, the previous scanner, and where the run would stop.
  --json        the same as one JSON document
  --codepage N  the code page of Install.ini's texts (default 1252)
Exit status 0, 1 when the run would stop before its end (no product code, no Install.ini),
2 when CD cannot be read.
)",
         {{"json", false}, {"codepage", true}},
         RunExplain},
        {"log",
         R"(Usage: preinst log [--codepage N] [--] FILE.reg
       preinst log --product N | --key "HKLM\<product key>\Installer"      (on Windows)
Prints the progress log held in a registry export of a product's Installer key (REGEDIT4 or
version 5.00): the CD directory value, the lines up to the counter PreinstCount in order, then
the higher lines left over from an earlier run, marked "old".
Make the export on the customer's machine. setup.exe is a 32-bit program: on 64-bit Windows its
log is in the 32-bit view of the registry (HKLM\Software\WOW6432Node\...), which /reg:32
selects (on 32-bit Windows it is the only view):
  reg export "HKLM\<product key>\Installer" log.reg /reg:32
Where reg knows no /reg:32 (Windows XP), the same command without it on 32-bit Windows, and
  reg export "HKLM\Software\WOW6432Node\<product key below Software>\Installer" log.reg
on 64-bit Windows. Windows 9x and NT 4.0 have no reg export:
  regedit /e log.reg "HKEY_LOCAL_MACHINE\<product key>\Installer"
On Windows, --product N (the product code of Install.ini) or --key reads the log key of this
machine straight from the registry, in the 32-bit view where setup.exe writes it.
  --codepage N  the code page of the customer's Windows, for the texts of a REGEDIT4 export
                (default 1252)
Exit status 1 when the file or key holds no progress log, 2 when it cannot be read.
)",
         {{"codepage", true}, {"product", true}, {"key", true}},
         RunLog},
        {"record",
         R"(Usage: preinst record [--] FILE.reg KEY VALUE
       preinst record --hex HEX
Checks a protected registry record (a REG_BINARY value, or its bytes in hexadecimal) and prints
its value type and its deciphered value. Exit status 1 for every problem with the record (not
in the export, not REG_BINARY, not well-formed, not opening), 2 when the command could not run
(bad arguments, a file that cannot be read or is no registry export).
)",
         {{"hex", true}},
         RunRecord},
    };
    return commands;
}

const Command* FindCommand(const std::string& name)
{
    // An exact, case-sensitive match on the name; null for an unknown command.
    for (const Command& command : Commands()) {
        if (name == command.name)
            return &command;
    }
    return nullptr;
}

bool IsHelp(const std::string& arg)
{
    return arg == "--help" || arg == "-h" || arg == "/?";
}

// An argument that begins with - and is no option: "-" alone and negative numbers.
bool LooksLikeValue(const std::string& arg)
{
    // Callers pass only non-empty arguments that begin with -, so size < 2 means "-" alone. "-5"
    // is a value; "-x" is not, and is refused as an unknown option.
    return arg.size() < 2 || (arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9');
}

enum ParseResult { Parsed, HelpAsked, Refused };

// Splits the arguments that follow the command name into positional ones and known options, each
// kept in order. The first help argument seen returns HelpAsked and the rest is not read. An
// unknown option, a missing value or a value given to a flag prints a message with the usage and
// returns Refused.
ParseResult ParseArguments(const Command& command, const std::vector<std::string>& args,
                           Arguments* parsed, std::ostream& err)
{
    bool optionsEnded = false;
    for (size_t n = 0; n < args.size(); ++n) {
        const std::string& arg = args[n];
        // After --, and for anything empty or not starting with -, the argument is positional even
        // when it looks like an option.
        if (optionsEnded || arg.empty() || arg[0] != '-' || LooksLikeValue(arg)) {
            parsed->positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (IsHelp(arg))
            return HelpAsked;
        const size_t equals = arg.find('=');
        // The name runs from the third character up to =, so "--codepage=1250" gives codepage.
        const std::string name =
            arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const OptionSpec* known = nullptr;
        for (const OptionSpec& option : command.options) {
            // Only a -- prefix can match, so a single-dash argument such as -s never names an
            // option.
            if (arg.compare(0, 2, "--") == 0 && name == option.name)
                known = &option;
        }
        if (!known) {
            // The message shows the argument only up to =, so the value is not echoed.
            err << "preinst " << command.name << ": unknown option " << arg.substr(0, equals)
                << "\n"
                << CommandUsage(command.name);
            return Refused;
        }
        std::string value;
        if (known->takesValue) {
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (n + 1 < args.size()) {
                // The next argument is taken whatever it looks like: "--codepage --strict" gives
                // codepage the value --strict.
                value = args[++n];
            } else {
                err << "preinst " << command.name << ": --" << name << " needs a value\n"
                    << CommandUsage(command.name);
                return Refused;
            }
        } else if (equals != std::string::npos) {
            err << "preinst " << command.name << ": --" << name << " takes no value\n"
                << CommandUsage(command.name);
            return Refused;
        }
        // Options are kept in order, repeats included; a flag gets an empty value.
        parsed->options.emplace_back(name, value);
    }
    return Parsed;
}

}  // namespace

bool Arguments::Has(const std::string& name) const
{
    for (const auto& option : options) {
        if (option.first == name)
            return true;
    }
    return false;
}

std::string Arguments::Value(const std::string& name) const
{
    std::string value;
    // The last occurrence wins, so "--codepage 1250 --codepage 932" yields 932. An absent option
    // and an option given an empty value both give an empty string; Has tells them apart.
    for (const auto& option : options) {
        if (option.first == name)
            value = option.second;
    }
    return value;
}

std::string CommandUsage(const std::string& name)
{
    const Command* command = FindCommand(name);
    // An unknown name gives an empty string, without even the hint.
    if (!command)
        return std::string();
    const std::string& help = command->help;
    std::string usage;
    // Copies lines while they are usage lines, each with its own newline. For seal this gives its
    // two usage lines followed by the See hint.
    size_t p = 0;
    while (p < help.size()) {
        size_t end = help.find('\n', p);
        std::string line = help.substr(p, end - p + 1);
        if (line.compare(0, 6, "Usage:") != 0 && line.compare(0, 7, "       ") != 0)
            break;
        usage += line;
        p = end + 1;
    }
    return usage + "See preinst " + name + " --help.\n";
}

void Diagnose(std::ostream& stream, const std::string& file, size_t line, bool error,
              const std::string& text)
{
    stream << file;
    // A line number of 0 leaves the line out: "Install.ini: warning: ..." instead of
    // "Install.ini:12: warning: ...".
    if (line)
        stream << ":" << line;
    stream << (error ? ": error: " : ": warning: ") << text << "\n";
}

int UsageError(const std::string& command, const std::string& text, std::ostream& err)
{
    err << "preinst " << command << ": " << text << "\n" << CommandUsage(command);
    // Returns the status, so a command can end with return UsageError(...).
    return ExitCannotRun;
}

int RunPreinst(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // With no arguments at all, the tool help goes to the error stream and the run fails.
    if (args.empty()) {
        err << kToolHelp;
        return ExitCannotRun;
    }
    const std::string& name = args[0];
    if (IsHelp(name)) {
        out << kToolHelp;
        return ExitOk;
    }
    // --version and the tool help are recognised only as the first argument; after a command name,
    // a help argument asks for that command's own help.
    if (name == "--version") {
        out << "preinst " << kVersion << "\n"
            << "key fingerprint " << OwnKeyFingerprint() << "\n";
        return ExitOk;
    }
    const Command* command = FindCommand(name);
    if (!command) {
        err << "preinst: unknown command \"" << name << "\"; see preinst --help\n";
        return ExitCannotRun;
    }
    Arguments parsed;
    // The command name is dropped before parsing, so the parser sees only the command's own
    // arguments.
    switch (ParseArguments(*command, std::vector<std::string>(args.begin() + 1, args.end()),
                           &parsed, err)) {
    // A command's help goes to the output with success, just as the tool help does.
    case HelpAsked:
        out << command->help;
        return ExitOk;
    case Refused:
        return ExitCannotRun;
    case Parsed:
        break;
    }
    // The command's own return value becomes the exit status.
    return command->run(parsed, out, err);
}

}  // namespace preinst
