# Third-party libraries, all from Debian packages (scripts/setup installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.81.0 EXACT REQUIRED CONFIG COMPONENTS json url)
find_package(OpenSSL REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(ODBC REQUIRED)
find_package(Protobuf 3.21 REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(HIREDIS REQUIRED IMPORTED_TARGET hiredis)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(LIBCRYPT REQUIRED IMPORTED_TARGET libxcrypt)

# SOCI 4.0 ships neither a CMake config nor a .pc file.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
foreach(part core mysql postgresql odbc)
  find_library(SOCI_${part}_LIBRARY soci_${part} REQUIRED)
endforeach()
add_library(soci INTERFACE)
target_include_directories(soci INTERFACE ${SOCI_INCLUDE_DIR} /usr/include/mariadb)
target_link_libraries(soci INTERFACE
  ${SOCI_core_LIBRARY} ${SOCI_mysql_LIBRARY} ${SOCI_postgresql_LIBRARY} ${SOCI_odbc_LIBRARY}
  PkgConfig::MARIADB PkgConfig::PQ ODBC::ODBC Boost::headers)

if(BRANDEL_TESTS)
  find_package(GTest REQUIRED)
endif()
if(BRANDEL_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(tomlplusplus REQUIRED)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
