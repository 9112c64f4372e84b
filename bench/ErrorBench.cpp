// The error description lookup and the error object, through the error
// subsystem's archive.
#include "bench/Baselines.h"
#include "base/error/CVyrError.h"
#include "base/error/ErrorDescription.h"
#include "bench/Families.h"

namespace bench {

Measured Describe(const Context& context) {
    // Each side handles the same two codes in the same message language, so one timed call is two
    // lookups. The baseline loads and frees ActiveDS.dll every time, so the price of the load
    // stays in its figure.
    return Timed(Compare(
                     [] {
                         VyrBase::GetErrorDescription(ERROR_ACCESS_DENIED);
                         VyrBase::GetErrorDescription(0x80005000);
                     },
                     [] {
                         RawFormat(ERROR_ACCESS_DENIED, nullptr, VyrBase::GetMessageLanguage());
                         // These flags map the file for its resources without running its code.
                         HMODULE module = LoadLibraryExW(SystemActiveDs().c_str(), nullptr,
                                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
                         RawFormat(0x80005000, module, VyrBase::GetMessageLanguage());
                         if (module != nullptr) FreeLibrary(module);
                     },
                     context.Iter(10), context.Rounds(15), context.Slices(6)),
                 "a system code and an ActiveDS code, loaded from the system folder as an image resource");
}

// What the safe form of the module load costs against a bare name as plain data.
Measured DescribeLoad(const Context& context) {
    // The two sides differ in both the path and the flags, so the ratio gives the cost of the two
    // together and cannot be split between them. Each load is paired with a free; otherwise
    // references would pile up and later iterations would find the module already mapped.
    return Timed(Compare(
                     [] {
                         HMODULE module = LoadLibraryExW(SystemActiveDs().c_str(), nullptr,
                                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
                         if (module != nullptr) FreeLibrary(module);
                     },
                     [] {
                         // A bare name leaves the folder to the loader's search order, whereas the
                         // other side names the full path.
                         HMODULE module = LoadLibraryExW(L"ActiveDS.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
                         if (module != nullptr) FreeLibrary(module);
                     },
                     context.Iter(10), context.Rounds(15), context.Slices(6)),
                 "the system folder's ActiveDS.dll as an image resource, against the bare name as data");
}

Measured ErrorObject(const Context& context) {
    // Both sides use code 1010, so the ratio tells how many plain description lookups it costs to
    // build the object with its source position and take its dump.
    return Timed(Compare(
        [] {
            VyrBase::CVyrError error(VyrBase::ErrorCode(1010), L"common\\registry", 225, L"Registry::Record::Record");
            error.GetDump();
        },
        [] { VyrBase::GetErrorDescription(1010); }, context.Iter(50), context.Rounds(21), context.Slices(4)));
}

} // namespace bench
