#include "Schema.h"

#include "ApplySchema.h"
#include "util/Text.h"

namespace dumpcfg {

int RunSchema() {
    // schema/apply.schema.json, embedded at build time: the file shipped in
    // the package and the tool's own answer cannot drift apart.
    Out(FromUtf8(kApplySchema));
    return 0;
}

} // namespace dumpcfg
