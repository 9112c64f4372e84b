#include "Apply.h"

#include "DesiredState.h"
#include "Text.h"
#include "Write.h"

#include <windows.h>

#include <optional>
#include <set>
#include <vector>

namespace dumpcfg {
namespace {

bool ReadWholeFile(const std::wstring& path, std::string& bytes, unsigned long& code) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        code = GetLastError();
        return false;
    }
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return true;
}

// The rows that differ from what is stored; with `named`, only those the file names.
std::vector<PlannedValue> Drift(const std::vector<PlannedValue>& plan, const std::set<std::wstring>* named) {
    std::vector<PlannedValue> drift;
    for (const PlannedValue& row : plan)
        if (row.changes && (named == nullptr || named->count(row.name) != 0)) drift.push_back(row);
    return drift;
}

void PrintRows(const wchar_t* head, const std::wstring& key, const std::vector<PlannedValue>& rows) {
    std::wstring text;
    for (const PlannedValue& row : rows)
        text += std::wstring(head) + L" " + DisplayKey(key) + L"\\" + row.name + L": " + row.before + L" -> " + row.after + L"\n";
    Out(text);
}

} // namespace

int RunApply(const std::wstring& path, bool check) {
    std::string bytes;
    unsigned long code = 0;
    if (!ReadWholeFile(path, bytes, code)) {
        Err(L"dumpcfg: cannot read " + path + L": " + DescribeError(code) + L"\n");
        return static_cast<int>(code);
    }
    DesiredState desired;
    std::wstring error;
    if (!ParseDesiredState(bytes, desired, error)) {
        Err(L"dumpcfg: " + path + L": " + error + L"\n");
        return ERROR_INVALID_DATA;
    }

    std::set<std::wstring> memoryNamed, userAppsNamed;
    std::optional<MemorySettings> memory;
    std::optional<UserAppsSettings> userApps;
    // Each plan reads the stored values once; the drift and the change list both come from it.
    std::vector<PlannedValue> memoryPlan, userAppsPlan, memoryDrift, userAppsDrift;
    if (desired.memory) {
        memory = Overlay(ReadMemorySettings(), *desired.memory, memoryNamed);
        memoryPlan = PlanMemory(*memory);
        memoryDrift = Drift(memoryPlan, &memoryNamed);
    }
    if (desired.userApps) {
        userApps = Overlay(ReadUserAppsSettings(), *desired.userApps, userAppsNamed);
        userAppsPlan = PlanUserApps(*userApps);
        userAppsDrift = Drift(userAppsPlan, &userAppsNamed);
    }

    if (check) {
        PrintRows(L"drift", kCrashControlKey, memoryDrift);
        PrintRows(L"drift", kLocalDumpsKey, userAppsDrift);
        const bool matches = memoryDrift.empty() && userAppsDrift.empty();
        if (matches) Out(L"The machine matches " + path + L".\n");
        return matches ? 0 : 1;
    }

    if (memoryDrift.empty() && userAppsDrift.empty()) {
        Out(L"No change: the machine matches " + path + L".\n");
        return 0;
    }
    if (!memoryDrift.empty()) {
        // The operation writes every value; what else changes with it is shown too.
        PrintRows(L"changed", kCrashControlKey, Drift(memoryPlan, nullptr));
        if (int failed = WriteMemory(*memory)) return failed;
    }
    if (!userAppsDrift.empty()) {
        PrintRows(L"changed", kLocalDumpsKey, Drift(userAppsPlan, nullptr));
        if (int failed = WriteUserApps(*userApps)) return failed;
    }
    return 0;
}

} // namespace dumpcfg
