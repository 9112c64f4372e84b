#include "tools/dumpcfg/util/MachineLock.h"

#include "tools/dumpcfg/util/Text.h"

#include "base/win/TrustedOwner.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <utility>

namespace dumpcfg {
namespace {

// Owned by the Administrators, open to SYSTEM and them alone, nothing
// inherited: no other account can take it, hold it or change who may.
const wchar_t kLockSecurity[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

constexpr DWORD kLongestWait = 5 * 60 * 1000;

// DUMPCFG_LOCK_WAIT_MS shortens the wait (tests of the timeout); it never
// lengthens it, so that no setting can make a run wait longer.
DWORD LongestWait() {
    wchar_t text[16];
    const DWORD length = GetEnvironmentVariableW(L"DUMPCFG_LOCK_WAIT_MS", text, 16);
    if (length == 0 || length >= 16) return kLongestWait;
    DWORD wait = 0;
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] < L'0' || text[i] > L'9') return kLongestWait;
        wait = std::min<DWORD>(wait * 10 + static_cast<DWORD>(text[i] - L'0'), kLongestWait);
    }
    // A wait of 0 would only try again, and return Busy without the lock.
    return std::max<DWORD>(wait, 1);
}

// "5 minutes", or the shortened wait in seconds.
std::wstring WaitShown(DWORD wait) {
    return wait == kLongestWait ? L"5 minutes" : std::to_wstring((wait + 999) / 1000) + L" seconds";
}

// Waiting on a lock another account made could last forever; whoever made it can end it.
const wchar_t kSquatted[] = L", and could hold it forever, so this run does not wait on it. End the program that "
                            L"made it (or restart Windows) and run again";

// "Everyone (S-1-1-0)"; the bare SID when it names no account.
std::wstring AccountOf(PSID sid) {
    VyrWin::LocalBlock text;
    if (!ConvertSidToStringSidW(sid, text.OutAs<wchar_t>())) return L"an unreadable SID";
    const std::wstring shown = static_cast<const wchar_t*>(text.Get());
    wchar_t name[256], domain[256];
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) return shown;
    const std::wstring account = domainLength != 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    return account + L" (" + shown + L")";
}

// Empty when the mutex's owner is trusted; else what the refusal says of it.
std::wstring UntrustedOwner(HANDLE mutex) {
    PSID owner = nullptr;
    VyrWin::LocalBlock descriptor;
    const DWORD code = GetSecurityInfo(mutex, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                       nullptr, descriptor.OutAs<void>());
    if (code != ERROR_SUCCESS) return L"its owner cannot be read (" + DescribeError(code) + L")";
    if (owner == nullptr || !IsValidSid(owner)) return L"it has no owner";
    // Only the machine's administrators can make one of these an object's owner.
    if (VyrWin::IsTrustedAccount(owner)) return L"";
    return L"its owner is " + AccountOf(owner);
}

} // namespace

const wchar_t kMachineLockName[] = L"Global\\VyrDumpCfg.MachineWrite";

MachineLock::~MachineLock() {
    if (owned_) ReleaseMutex(mutex_.Get());
}

unsigned long MachineLock::Open() {
    VyrWin::LocalBlock descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kLockSecurity, SDDL_REVISION_1,
                                                              descriptor.OutAs<void>(), nullptr))
        return GetLastError();
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    SetLastError(ERROR_SUCCESS);
    VyrWin::KernelHandle mutex(
        CreateMutexExW(&attributes, kMachineLockName, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL));
    const DWORD code = GetLastError();
    if (!mutex.Valid()) {
        // Only an elevated run or SYSTEM may name the Administrators as owner.
        if (code == ERROR_INVALID_OWNER) {
            refusal_ = L"this run may not make it owned by the Administrators: run dumpcfg from an elevated prompt "
                       L"or as SYSTEM";
            return ERROR_ACCESS_DENIED;
        }
        if (code == ERROR_ACCESS_DENIED)
            refusal_ = L"it exists and its permissions shut this run out: this run is not elevated, or another "
                       L"account made it" + std::wstring(kSquatted);
        else if (code == ERROR_INVALID_HANDLE)
            refusal_ = L"another program holds the name with an object that is no mutex" + std::wstring(kSquatted);
        return code == 0 ? ERROR_INVALID_HANDLE : code;
    }
    mutex_ = std::move(mutex);
    // Made just now, with the descriptor above; an older one is trusted by its owner.
    if (code != ERROR_ALREADY_EXISTS) return 0;
    refusal_ = UntrustedOwner(mutex_.Get());
    if (refusal_.empty()) return 0;
    refusal_ += L", not SYSTEM, the Administrators or TrustedInstaller: another account made it" +
                std::wstring(kSquatted);
    mutex_.Close();
    return ERROR_INVALID_OWNER;
}

unsigned long MachineLock::Take(DWORD timeoutMs, State& state) {
    if (!mutex_.Valid())
        if (const unsigned long code = Open()) return code;
    switch (WaitForSingleObject(mutex_.Get(), timeoutMs)) {
    case WAIT_OBJECT_0: owned_ = true; state = State::Held; return 0;
    // The owner died holding it: the mutex is ours now, and whatever it left
    // in the keys is what the next snapshot reads.
    case WAIT_ABANDONED: owned_ = true; state = State::Abandoned; return 0;
    case WAIT_TIMEOUT: state = State::Busy; return timeoutMs == 0 ? 0 : ERROR_TIMEOUT;
    default: break;
    }
    const unsigned long code = GetLastError();
    return code == 0 ? ERROR_INVALID_HANDLE : code;
}

unsigned long MachineLock::TryTake(State& state) { return Take(0, state); }

unsigned long MachineLock::Wait(DWORD timeoutMs, State& state) { return Take(timeoutMs, state); }

Failure LockMachine(MachineLock& lock) {
    MachineLock::State state = MachineLock::State::Free;
    const std::wstring what = L"cannot take the machine-wide lock " + std::wstring(kMachineLockName);
    if (const unsigned long code = lock.TryTake(state)) {
        return Win32Failure(lock.Refusal().empty() ? what : what + L": " + lock.Refusal(), code);
    }
    if (state == MachineLock::State::Busy) {
        const DWORD wait = LongestWait();
        Err(L"dumpcfg: another dumpcfg run is changing the machine; waiting for it to end (at most " + WaitShown(wait) +
            L")\n");
        if (const unsigned long code = lock.Wait(wait, state))
            return Win32Failure(
                what + (code == ERROR_TIMEOUT ? L" (held by another run for " + WaitShown(wait) + L"; nothing written)" : L""),
                code);
    }
    if (state == MachineLock::State::Abandoned)
        Err(L"dumpcfg: warning: a dumpcfg run ended while it held the machine-wide lock, perhaps in the middle of "
            L"writing; this run plans from the keys as they stand now\n");
    return {};
}

} // namespace dumpcfg
