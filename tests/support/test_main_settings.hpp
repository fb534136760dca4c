#pragma once
// What the one main of the GoogleTest programs (qt_test_main.cpp) is told
// by each program: painel_add_test generates the definitions from its ENV,
// PLATFORM and APPLICATION_PER_TEST (tests/CMakeLists.txt).

namespace painel_test {

// "NAME=value" settings the main makes where the caller has not, up to a
// null pointer.
extern const char* const mainEnvironment[];
// The tests make an application object of their own in each test.
extern const bool applicationPerTest;

}  // namespace painel_test
