// A test program that can also play setup.exe: a copy of it started with SETUP_TESTS_ROLE
// in its environment runs that role (the product's sequence, with faults injected into its
// own import table) and ends with the role's exit code, instead of running its tests. So
// a test can make a run of setup.exe meet failures that only its own process can inject.
#ifndef SETUP_TESTS_SUPPORT_ROLES_H
#define SETUP_TESTS_SUPPORT_ROLES_H

#include <windows.h>

#include <cstddef>
#include <string>

#include "support/process.h"

namespace testsupport {

struct TestRole {
    const char* name;
    UINT (*run)();
};

// The test program's main: runs the role named by SETUP_TESTS_ROLE, else the tests.
int RunTestsOrRole(int argc, char** argv, const TestRole* roles, size_t count);

// Copies this test program to path and adds the role to options, for a run of that copy.
void PrepareRoleCopy(const std::string& path, const char* role, ProcessOptions* options);

}  // namespace testsupport

#endif
