#pragma once

namespace dumpcfg {

// Prints the JSON Schema of the file that apply reads; 0.
int RunSchema();

} // namespace dumpcfg
