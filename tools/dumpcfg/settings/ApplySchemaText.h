#pragma once

#include "tools/dumpcfg/settings/Fields.h"

#include <string>
#include <vector>

namespace dumpcfg {

// The apply file's JSON Schema, or why it could not be made.
struct SchemaText {
    std::string text;
    std::string error;
};

// The schema of the keys' fields inside a template that holds everything
// else: its prose, the sections and the shared definitions. The template
// marks where each key's fields go: a line "@members KEY@" becomes one member
// a field, and "@names KEY@" inside a text the case-insensitive alternatives
// of their registry names; KEY is KeyDef::json.
SchemaText ApplySchemaText(const std::string& templateText, const std::vector<const KeyDef*>& keys);
// The same inside schema/apply.schema.json.in, embedded at build time.
SchemaText ApplySchemaText(const std::vector<const KeyDef*>& keys);
// The schema of the apply file's keys: memory, userApps and apps.
SchemaText ApplySchemaText();

} // namespace dumpcfg
