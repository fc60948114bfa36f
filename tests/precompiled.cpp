// The unit that builds the tests' precompiled header (tests/CMakeLists.txt).
