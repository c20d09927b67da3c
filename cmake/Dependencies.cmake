# Outside libraries, all from Debian packages (scripts/install-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)

set(ZL_THIRD_PARTY "${CMAKE_SOURCE_DIR}/third_party")

if(ZL_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
