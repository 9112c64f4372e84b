#pragma once

#include "base/error/ErrorCode.h"
#include "base/error/IVyrErrorW.h"

#include <map>
#include <string>

namespace VyrBase {

// The module's exception: a code, the place of its raise and a description
// of the code in the product's language, kept as named text properties.
class CVyrError : public IVyrErrorW {
public:
    CVyrError(const ErrorCode& code, const wchar_t* file, int line, const wchar_t* function);
    CVyrError(const CVyrError& other) = default;
    CVyrError& operator=(const CVyrError&) = delete;
    ~CVyrError() override = default;

    uint32_t GetCode() override;
    const wchar_t* GetDescription() override;
    const wchar_t* GetDebugInfo() override;
    const wchar_t* GetDump() override;
    const wchar_t* GetText() override;

private:
    // Keys compare as lstrcmpiW does: "code" and "Code" are one key.
    struct KeyLess {
        bool operator()(const std::wstring& a, const std::wstring& b) const;
    };

    std::map<std::wstring, std::wstring, KeyLess> Properties;
};

// Raises a CVyrError built from the arguments.
[[noreturn]] void ThrowError(const ErrorCode& code, const wchar_t* file, int line, const wchar_t* function);

} // namespace VyrBase
