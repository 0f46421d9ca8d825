// PURPOSE: preinst's entry point: hands the command line to the commands. On Windows the
// command line is taken in UTF-16 and handed on in UTF-8, so that no name the system can spell
// is lost to the ANSI code page.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>
#endif

#include "commands.h"

namespace {

#ifdef _WIN32
std::string Utf8(const wchar_t* text)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], length, nullptr, nullptr);
    out.pop_back();
    return out;
}

std::vector<std::string> CommandLineArguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return args;
    for (int n = 1; n < count; ++n)
        args.push_back(Utf8(wide[n]));
    LocalFree(wide);
    return args;
}
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> args = CommandLineArguments();
    // The tool writes UTF-8; a console shows it as such only in code page 65001. The console's
    // own code page is put back at the end.
    const UINT consoleOutput = GetConsoleOutputCP();
    if (consoleOutput)
        SetConsoleOutputCP(CP_UTF8);
#else
    std::vector<std::string> args(argv + 1, argv + argc);
#endif
    int status = 2;
    try {
        status = preinst::RunPreinst(args, std::cout, std::cerr);
    } catch (const std::exception& error) {
        // A fault of the tool, never an abort: say what happened and end as "could not run".
        std::cerr << "preinst: internal error: " << error.what() << "\n";
        status = 2;
    }
    std::cout.flush();
#ifdef _WIN32
    if (consoleOutput)
        SetConsoleOutputCP(consoleOutput);
#endif
    return status;
}
