#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dumpcfg {

// What the tool can see of the machine when no dump appeared.
struct Circumstances {
    bool localDumpsExists = true;
    bool werDisabled = false;         // Disabled under Windows Error Reporting's key
    bool werDisabledByPolicy = false; // Disabled under its policy key
    enum class Service { Running, Stopped, Disabled, Missing, Unknown } service = Service::Unknown;
    std::wstring autoDebugger;        // AeDebug Debugger while Auto is 1, else empty
    std::wstring folder;              // the DumpFolder, expanded
    bool folderExists = true;
    unsigned long folderWriteError = 0;   // creating a file there failed with this code
    std::optional<unsigned long> dumpCount;   // the effective DumpCount
    bool canaryStillRunning = false;  // still in crash handling at the timeout
    std::wstring image;               // NAME.exe the settings are those of, empty for the global ones
};

// One reason, in the tool's terms: an id for JSON, what stands, what to change.
struct Reason {
    std::string id;
    std::wstring what;
    std::wstring fix;
};

// Every reason the circumstances show, most decisive first.
std::vector<Reason> NoDumpReasons(const Circumstances& c);

// Reads the circumstances from the registry, the service manager and the folder.
Circumstances GatherCircumstances(const std::wstring& folder, std::optional<unsigned long> dumpCount,
                                  bool localDumpsExists, const std::wstring& image);

} // namespace dumpcfg
