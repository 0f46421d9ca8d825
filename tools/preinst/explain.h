// PURPOSE: the run that setup would make on a CD, step by step in setup's own order, with every
// value resolved as setup resolves it: the same reads of Install.ini as lint (profile_reader),
// the same product defaults and texts as setup (src/settings, res/setup.rc, install_format.h).
#ifndef PREINST_EXPLAIN_H
#define PREINST_EXPLAIN_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ini_file.h"

namespace preinst {

// A setting as setup ends up with it, and where it came from.
struct ResolvedSetting {
    std::string name;   // "prdkey", "caption", ...
    std::string value;  // in UTF-8
    std::string from;   // "Install.ini line 4", "protected entry, line 4", "product default",
                        // "string 7", "default"
    std::string note;   // why an entry of the file was not taken (a protected entry that fails)
};

struct PlannedDeletion {
    std::string section;
    std::string outcome;  // "deletes", "passed over", "no root", "stops"
    std::string why;      // for all but "deletes"
    std::string root;     // HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT
    std::string key;
    std::vector<std::string> values;  // in the order of deletion
};

struct RunPlan {
    // Where the run stops before its end, if it does: the step and the text it logs.
    std::string stopStep, stopText;
    int32_t productCode = -1;
    std::string productName;
    std::vector<ResolvedSetting> settings;  // in setup's order of reading
    std::string logKey, cdDirValueName;
    bool silent = true;
    std::string question, caption;  // the question is empty when none is asked
    bool ntAllowed = false;
    std::string ntMessage, nonAdminText;
    bool agreementShown = false;
    std::string agreementFile;
    std::string registryCommand, installerCommand;  // "" when none is started
    bool waits = false;
    std::vector<PlannedDeletion> deletions;
    std::vector<std::string> deletionsUndone;  // sections after a stop
    bool scannerSwitchedOff = false;
};

// The plan of a run on the settings file `ini`, whose texts are in `codePage`.
RunPlan PlanRun(const IniFile& ini, unsigned codePage);

void PrintPlanText(const RunPlan& plan, const std::string& file, std::ostream& out);
void PrintPlanJson(const RunPlan& plan, const std::string& file, std::ostream& out);

}  // namespace preinst

#endif
