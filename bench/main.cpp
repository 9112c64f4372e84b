// Every hot path against the raw Win32 calls it is made of, side by side in
// one process. The setters and the module trace are reached through the DLL
// as its callers reach it; the records and dumps that no export makes, through
// the engine of the trace's archive. Usage: vyr_bench.exe [--smoke] [--only NAME]
#include "bench/Benchmark.h"
#include "bench/Fixtures.h"
#include "bench/Report.h"

#include "base/win/Handles.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bench's HKEY_LOCAL_MACHINE is a private key of its own, as in the tests.
class PrivateLocalMachine {
public:
    PrivateLocalMachine() : path_(L"Software\\VyrDumpConfigApiBench\\" + std::to_wstring(GetCurrentProcessId())) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.Out(),
                            nullptr) == ERROR_SUCCESS)
            RegOverridePredefKey(HKEY_LOCAL_MACHINE, key_.Get());
    }
    ~PrivateLocalMachine() {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        key_.Close();
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
    }
    PrivateLocalMachine(const PrivateLocalMachine&) = delete;
    PrivateLocalMachine& operator=(const PrivateLocalMachine&) = delete;

private:
    std::wstring path_;
    VyrWin::RegKey key_;
};

// A folder of this run's own under the temporary folder, removed with its files at the end.
class WorkFolder {
public:
    WorkFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path_ = std::wstring(temp) + L"vyrbench-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(path_.c_str(), nullptr);
    }
    ~WorkFolder() {
        WIN32_FIND_DATAW data;
        const VyrWin::FindHandle find(FindFirstFileW((path_ + L"\\*").c_str(), &data));
        if (find.Valid()) {
            do DeleteFileW((path_ + L"\\" + data.cFileName).c_str());
            while (FindNextFileW(find.Get(), &data));
        }
        RemoveDirectoryW(path_.c_str());
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::wstring& Path() const { return path_; }

private:
    std::wstring path_;
};

std::wstring ProgramFolder() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self, length);
    folder.resize(folder.find_last_of(L'\\'));
    return folder;
}

int Usage(const char* problem) {
    std::fprintf(stderr, "%s\nusage: vyr_bench.exe [--smoke] [--only NAME]\nbenchmarks:", problem);
    for (const bench::Benchmark& b : bench::Benchmarks()) std::fprintf(stderr, " %s", b.name);
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bench::Context context;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            context.smoke = true;
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            return Usage((std::string("unknown or incomplete argument: ") + argv[i]).c_str());
        }
    }
    std::vector<const bench::Benchmark*> chosen;
    for (const bench::Benchmark& b : bench::Benchmarks())
        if (only == nullptr || std::strcmp(only, b.name) == 0) chosen.push_back(&b);
    if (chosen.empty()) return Usage((std::string("no benchmark named ") + only).c_str());

    const WorkFolder work;
    context.work = work.Path();
    context.bin = ProgramFolder();
    context.block.resize(64 * 1024);
    for (size_t i = 0; i < context.block.size(); ++i) context.block[i] = static_cast<unsigned char>(i * 31);
    const PrivateLocalMachine registry;
    bench::DeleteTraceKey();

    std::vector<bench::Row> rows;
    const double started = bench::Now();
    for (const bench::Benchmark* b : chosen) {
        std::fprintf(stderr, "  %5.1f s  measuring %s...\n", bench::Now() - started, b->name);
        rows.push_back({b, b->run(context)});
    }
    std::fprintf(stderr, "  %5.1f s  done\n", bench::Now() - started);
    bench::Print(rows);
    return 0;
}
