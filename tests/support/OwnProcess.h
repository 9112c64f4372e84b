#pragma once

namespace vyrtest {

// What the code under test keeps once per process (the module trace's
// settings, read at the process's first failure; the message language; the
// modules it found) belongs to one test only in a process that runs that
// test alone, as ctest runs each. In a process that runs more tests, this
// runs the current test again in a child process of its own (this program,
// filtered to it), reports the child's failures as the test's own and skips
// the test here; the caller's SetUp then returns (IsSkipped()).
void RunInAProcessOfItsOwn();

} // namespace vyrtest
