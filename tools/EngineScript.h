#pragma once

// The script mode of korvalt-cli: engine commands one a line, each printing its result, so
// that a run can be repeated exactly.

#include <cstdint>
#include <iosfwd>
#include <string>

/// The script commands and their output, for --help.
extern const char* const ScriptHelp;

/// Runs the script; 0 when done, 2 for a bad line (told on standard error as "line N: what").
int runScript(std::istream& in, uint64_t memoryLimit);
/// Runs the script in a file, or on standard input for "-"; 2 when it cannot be read.
int runScriptFile(const std::string& path, uint64_t memoryLimit);
