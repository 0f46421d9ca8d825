// PURPOSE: libFuzzer target for the registry export reader and what log and record do with
// what it read. For any bytes: no crash, no exception, and every value it reports comes back
// through the text, number and record readers without one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "progress_log.h"
#include "protect/records.h"
#include "reg_export.h"

using namespace preinst;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    RegExport file;
    std::string error;
    size_t line = 0;
    if (!ParseRegExport(bytes, &file, &error, &line)) {
        if (error.empty())
            abort();  // a refusal always says why
        return 0;
    }
    std::ostringstream out;
    for (unsigned codePage : {1252u, 932u})
        PrintProgressLogs(file, codePage, out);
    for (const RegKey& key : file.keys) {
        if (file.FindKey(key.path) == nullptr)
            abort();  // every key read is found again by its own path
        for (const RegValue& value : key.values) {
            RegValueText(file, value);
            uint32_t number = 0;
            RegValueDword(value, &number);
            if (key.Find(value.name) == nullptr)
                abort();
            const uint32_t length = static_cast<uint32_t>(value.data.size());
            unsigned char payload[64];
            uint32_t capacity = sizeof payload;
            uint32_t type = 0;
            if (VerifyRegistryRecord(value.data.data(), length) == 0)
                OpenRegistryRecord(value.data.data(), length, payload, &capacity, &type);
        }
    }
    return 0;
}
