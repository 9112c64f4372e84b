// The setters through the DLL against the same registry calls written
// inline. Each call alternates with the baseline's: the registry's noise is
// shared, and the spread of the rounds stays narrow.
#include "bench/Baselines.h"
#include "bench/Families.h"
#include "bench/Fixtures.h"

namespace bench {

Measured MemorySet(const Context& context) {
    Dll dll(context);
    return Timed(Compare([&] { dll.MemorySetCall(MemoryConfig()); }, InlineMemorySet, 1, context.Rounds(21),
                         context.Slices(500)));
}

Measured UserAppsSet(const Context& context) {
    Dll dll(context);
    return Timed(Compare([&] { dll.UserAppsSetCall(kUserApps); }, InlineUserAppsSet, 1, context.Rounds(21),
                         context.Slices(600)));
}

} // namespace bench
