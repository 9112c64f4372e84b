// dumpcfg.exe at the scale of a machine with many applications under
// LocalDumps, each run a whole process, against vyr_bench_tool.exe making
// the same registry calls directly (ToolChild.cpp) and against reg import.
// The children see the prefix's real HKLM, not this process's private one.
#include "tests/support/ChildProcess.h"
#include "bench/Families.h"
#include "bench/Fixtures.h"
#include "bench/ToolValues.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

std::string Narrow(const std::wstring& text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::string JsonText(const std::wstring& text) {
    std::string json = "\"";
    for (char c : Narrow(text)) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// The apply file that gives `count` applications one tag's values.
std::string ApplyFile(int count, const ToolValues& values) {
    std::string json = "{\"version\": 1, \"apps\": {";
    for (int i = 0; i < count; ++i)
        json += std::string(i == 0 ? "" : ",") + "\n  " + JsonText(ToolAppName(i)) + ": {\"dumpFolder\": " +
                JsonText(values.folder) + ", \"dumpCount\": " + std::to_string(values.count) +
                ", \"dumpType\": " + std::to_string(values.type) + "}";
    return json + "\n}}\n";
}

// The same values as a file for reg import: UTF-16 with its mark.
std::string RegFile(int count, const ToolValues& values) {
    const std::wstring root = L"HKEY_LOCAL_MACHINE\\" + std::wstring(kLocalDumps);
    std::wstring text = L"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
    wchar_t hex[8];
    std::wstring folder;
    for (wchar_t c : values.folder + L'\0') {
        std::swprintf(hex, 8, L"%02x,%02x,", c & 0xFF, (c >> 8) & 0xFF);
        folder += hex;
    }
    folder.pop_back();
    wchar_t dword[16];
    for (int i = 0; i < count; ++i) {
        text += L"[" + root + L"\\" + ToolAppName(i) + L"]\r\n\"DumpFolder\"=hex(2):" + folder + L"\r\n";
        std::swprintf(dword, 16, L"%08lx", static_cast<unsigned long>(values.count));
        text += std::wstring(L"\"DumpCount\"=dword:") + dword + L"\r\n";
        std::swprintf(dword, 16, L"%08lx", static_cast<unsigned long>(values.type));
        text += std::wstring(L"\"DumpType\"=dword:") + dword + L"\r\n\r\n";
    }
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// Every sample of the tool's rows, made once for all of them. Each round
// runs each contender once on a machine of `large` applications, then once
// on one of `small`; every apply and its baseline changes every value.
struct ToolRuns {
    int large = 0, small = 0;
    std::vector<double> apply, base;             // at large, whole processes
    std::vector<double> applySmall, baseSmall;   // at small
    std::vector<double> startOurs, startBase;    // each program with no application to write
    std::vector<double> dryRun, check, reads, exported, regImport;
    std::string fault;
};

class Machine {
public:
    explicit Machine(const Context& context) : context_(context) {
        for (int tag = 0; tag < 2; ++tag) {
            folders_[tag] = context.InWork(tag == 0 ? L"dumps-A" : L"dumps-B");
            CreateDirectoryW(folders_[tag].c_str(), nullptr);
        }
    }
    ~Machine() {
        Child(L"clean", 0);
        for (const std::wstring& file : files_) DeleteFileW(file.c_str());
        for (const std::wstring& folder : folders_) RemoveDirectoryW(folder.c_str());
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    ToolValues Values(bool a) const { return ToolValuesOf(a, folders_[a ? 0 : 1]); }
    // The files apply and reg import read: count applications with a tag's values.
    std::wstring File(const wchar_t* kind, int count, bool a) {
        const std::wstring path = context_.InWork((std::wstring(L"tool-") + kind + L"-" + std::to_wstring(count) +
                                                   (a ? L"-A." : L"-B.") + (std::wstring(kind) == L"reg" ? L"reg" : L"json"))
                                                      .c_str());
        if (std::find(files_.begin(), files_.end(), path) == files_.end()) {
            WriteBytes(path, std::wstring(kind) == L"reg" ? RegFile(count, Values(a)) : ApplyFile(count, Values(a)));
            files_.push_back(path);
        }
        return path;
    }

    // Seconds the whole process took; a fault noted when it exits otherwise than expected.
    double Run(const std::wstring& commandLine, unsigned long expected) {
        const double started = Now();
        const vyrtest::ChildResult result = vyrtest::RunChild(commandLine, 600000);
        const double took = Now() - started;
        if (result.exitCode != expected && fault.empty())
            fault = Narrow(commandLine) + " exited with " + std::to_string(result.exitCode) + ": " + result.err.substr(0, 300);
        return took;
    }
    double Dumpcfg(const std::wstring& arguments, unsigned long expected = 0) {
        return Run(Quoted(context_.bin + L"\\dumpcfg.exe") + L" " + arguments, expected);
    }
    double Child(const std::wstring& arguments, int count) {
        return Run(Quoted(context_.bin + L"\\vyr_bench_tool.exe") + L" " + arguments + L" " + std::to_wstring(count) +
                       L" " + (a_ ? L"A " : L"B ") + Quoted(folders_[0]) + L" " + Quoted(folders_[1]),
                   0);
    }

    // The machine holds count applications with the current tag's values.
    void Seed(int count) {
        if (count == population_) return;
        Child(L"seed", count);
        population_ = count;
    }
    // Each run that writes gives every value the other tag's.
    double Apply(int count) {
        const double took = Dumpcfg(L"apply " + Quoted(File(L"apply", count, !a_)));
        a_ = !a_;
        return took;
    }
    double BaseApply(int count) {
        a_ = !a_;
        return Child(L"apply", count);
    }
    double RegImport(int count) {
        wchar_t system[MAX_PATH];
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        const double took =
            Run(Quoted(std::wstring(system, length) + L"\\reg.exe") + L" import " + Quoted(File(L"reg", count, !a_)), 0);
        a_ = !a_;
        return took;
    }
    std::wstring Next(int count) { return Quoted(File(L"apply", count, !a_)); }
    std::wstring Exported() {
        const std::wstring path = context_.InWork(L"tool-export.json");
        if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
        return Quoted(path);
    }

    std::string fault;

private:
    const Context& context_;
    std::wstring folders_[2];
    std::vector<std::wstring> files_;
    bool a_ = true;
    int population_ = -1;
};

// Both orders of a pair, turn by turn.
template <typename First, typename Second>
void Pair(bool turn, First&& first, Second&& second) {
    if (turn) {
        first();
        second();
    } else {
        second();
        first();
    }
}

const ToolRuns& Runs(const Context& context) {
    static ToolRuns runs;
    static bool made = false;
    if (made) return runs;
    made = true;
    runs.large = context.smoke ? 20 : 2000;
    runs.small = context.smoke ? 2 : 200;
    Machine machine(context);
    const std::wstring empty = context.InWork(L"tool-apply-none.json");
    WriteBytes(empty, "{\"version\": 1, \"apps\": {}}\n");
    for (int round = 0; round < context.Rounds(4); ++round) {
        const bool turn = round % 2 == 0;
        const int large = runs.large, small = runs.small;
        const auto atLarge = [&] {
            machine.Seed(large);
            Pair(turn, [&] { runs.apply.push_back(machine.Apply(large)); },
                 [&] { runs.base.push_back(machine.BaseApply(large)); });
            Pair(turn, [&] { runs.dryRun.push_back(machine.Dumpcfg(L"apply " + machine.Next(large) + L" --dry-run")); },
                 [&] { runs.check.push_back(machine.Dumpcfg(L"apply " + machine.Next(large) + L" --check", 1)); });
            Pair(turn, [&] { runs.exported.push_back(machine.Dumpcfg(L"export " + machine.Exported() + L" --force")); },
                 [&] { runs.reads.push_back(machine.Child(L"read", large)); });
            runs.regImport.push_back(machine.RegImport(large));
        };
        const auto atSmall = [&] {
            machine.Seed(small);
            Pair(turn, [&] { runs.applySmall.push_back(machine.Apply(small)); },
                 [&] { runs.baseSmall.push_back(machine.BaseApply(small)); });
            Pair(turn, [&] { runs.startOurs.push_back(machine.Dumpcfg(L"apply " + Quoted(empty))); },
                 [&] { runs.startBase.push_back(machine.Child(L"apply", 0)); });
        };
        // The machine changes size once a round: each round starts at the size the last one ended at.
        Pair(turn, atLarge, atSmall);
    }
    DeleteFileW(empty.c_str());
    runs.fault = machine.fault;
    return runs;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

std::string Ratio(double ratio, const char* of) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f of %s", ratio, of);
    return text;
}

// A row from two series of whole processes.
Measured ProcessRatio(const ToolRuns& runs, const std::vector<double>& ours, const std::vector<double>& baseline,
                      const std::string& note) {
    const Timing t = FromRounds(ours, baseline);
    Measured m{Seconds(t.ours), Seconds(t.baseline), t.ratio, t.low, t.high, note, runs.fault.empty()};
    if (!runs.fault.empty()) m.note = "A RUN FAILED: " + runs.fault;
    return m;
}

std::string Apps(int count) { return std::to_string(count) + " applications"; }

} // namespace

Measured ToolApply(const Context& context) {
    const ToolRuns& runs = Runs(context);
    return ProcessRatio(runs, runs.apply, runs.base,
                        "apply changing every value of " + Apps(runs.large) +
                            ", against one process making the same writes directly (per key one open or create, "
                            "one read of its values, the writes, the read back), both whole processes");
}

// Per application: each program's run less its run with no application, over
// the count; the cost at large against its baseline's, over the same at small.
// The figure comes from each series' median: a difference of two short runs
// is too noisy to take round by round, which the spread shows.
Measured ToolApplyScale(const Context& context) {
    const ToolRuns& runs = Runs(context);
    const auto cost = [](double run, double start) { return run - start; };
    std::vector<double> relative;
    for (size_t i = 0; i < runs.apply.size() && i < runs.applySmall.size() && i < runs.startOurs.size(); ++i)
        relative.push_back((cost(runs.apply[i], runs.startOurs[i]) / cost(runs.base[i], runs.startBase[i])) /
                           (cost(runs.applySmall[i], runs.startOurs[i]) / cost(runs.baseSmall[i], runs.startBase[i])));
    const double startOurs = Median(runs.startOurs), startBase = Median(runs.startBase);
    const double atLarge = cost(Median(runs.apply), startOurs) / cost(Median(runs.base), startBase);
    const double atSmall = cost(Median(runs.applySmall), startOurs) / cost(Median(runs.baseSmall), startBase);
    Measured m{Ratio(atLarge, "baseline"), Ratio(atSmall, "baseline"), atLarge / atSmall, Quantile(relative, 0.1),
               Quantile(relative, 0.9),
               "apply's cost per application at " + std::to_string(runs.large) + " against at " +
                   std::to_string(runs.small) + ", each over its baseline's; a cost is the run less the same "
                   "program's run with no application to write",
               runs.fault.empty()};
    if (!runs.fault.empty()) m.note = "A RUN FAILED: " + runs.fault;
    return m;
}

// The worse of the two against the same reads.
Measured ToolPlan(const Context& context) {
    const ToolRuns& runs = Runs(context);
    const Timing dry = FromRounds(runs.dryRun, runs.reads), check = FromRounds(runs.check, runs.reads);
    char both[96];
    std::snprintf(both, sizeof both, " (--dry-run %.3f, --check %.3f)", dry.ratio, check.ratio);
    Measured m = ProcessRatio(runs, dry.ratio >= check.ratio ? runs.dryRun : runs.check, runs.reads,
                              "apply --dry-run and --check of a file changing every value of " +
                                  Apps(runs.large) + ", the worse of the two" + both +
                                  ", against the baseline's reads alone (per key one open and one read of its values)");
    return m;
}

Measured ToolExport(const Context& context) {
    const ToolRuns& runs = Runs(context);
    return ProcessRatio(runs, runs.exported, runs.reads,
                        "export of " + Apps(runs.large) + " to a file, against the baseline's reads alone");
}

Measured ToolVsReg(const Context& context) {
    const ToolRuns& runs = Runs(context);
    return ProcessRatio(runs, runs.apply, runs.regImport,
                        "apply of " + Apps(runs.large) + " against reg import of the same values");
}

} // namespace bench
