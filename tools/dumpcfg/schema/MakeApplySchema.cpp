// Writes the apply file's JSON Schema, made from the field table, to standard
// output: the build runs it (under the cross build's emulator) to make the
// file it installs and the tool embeds.
#include "tools/dumpcfg/settings/ApplySchemaText.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

int main() {
    const dumpcfg::SchemaText schema = dumpcfg::ApplySchemaText();
    if (!schema.error.empty()) {
        std::fprintf(stderr, "make_apply_schema: %s\n", schema.error.c_str());
        return 1;
    }
    // The bytes as made: no CR before each LF.
    if (_setmode(_fileno(stdout), _O_BINARY) == -1) {
        std::perror("make_apply_schema: stdout");
        return 1;
    }
    if (std::fwrite(schema.text.data(), 1, schema.text.size(), stdout) != schema.text.size() || std::fflush(stdout) != 0) {
        std::perror("make_apply_schema: stdout");
        return 1;
    }
    return 0;
}
