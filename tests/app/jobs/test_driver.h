// The console database server ("mysql" or "postgres") that a program of
// these tests runs against: the tests are compiled once for both, and each
// program names its server in a file of its own (CMakeLists.txt).
#pragma once

extern const char kJobsTestDriver[];
