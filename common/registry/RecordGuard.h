#pragma once

namespace Registry {

// Reports a Record bound to a Key without an open key and raises; never returns.
[[noreturn]] void RefuseRecordWithoutKey();

} // namespace Registry
