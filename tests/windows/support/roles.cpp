/*
 * Lets one test executable also act as a helper. RunTestsOrRole checks SETUP_TESTS_ROLE before
 * gtest starts and ends the process with the result of the role of that name. PrepareRoleCopy
 * copies the running executable and sets that variable for the child it will start.
 */
#include "support/roles.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace testsupport {
namespace {

const char kRoleVariable[] = "SETUP_TESTS_ROLE";

}  // namespace

int RunTestsOrRole(int argc, char** argv, const TestRole* roles, size_t count)
{
    char role[64] = {};
    if (GetEnvironmentVariableA(kRoleVariable, role, sizeof(role))) {
        for (size_t i = 0; i < count; ++i) {
            if (lstrcmpA(roles[i].name, role) == 0)
                ExitProcess(roles[i].run());
        }
        ExitProcess(999);  // a role this program does not have
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

void PrepareRoleCopy(const std::string& path, const char* role, ProcessOptions* options)
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    CopyFileOrFail(self, path);
    options->env.push_back({kRoleVariable, role});
}

}  // namespace testsupport
