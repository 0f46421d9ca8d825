// PURPOSE: preinst's entry point: hands the command line to the commands.
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = preinst::RunPreinst(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
