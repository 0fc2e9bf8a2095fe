find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
if(PG_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# ACE: the worker task, message queue, singletons, locks, UUIDs, sockets and log back end.
pkg_check_modules(ACE REQUIRED IMPORTED_TARGET ACE)
# ACE's headers are third-party: keep their warnings out of our -Werror build.
get_target_property(_ace_inc PkgConfig::ACE INTERFACE_INCLUDE_DIRECTORIES)
if(_ace_inc)
  set_target_properties(PkgConfig::ACE PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_ace_inc}")
endif()

pkg_check_modules(LDNS REQUIRED IMPORTED_TARGET ldns)
# The DNS stage: internationalised mail domains (IDNA2008, UTS #46) and the organizational
# domain of DMARC by the public suffix list.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
find_package(OpenSSL REQUIRED COMPONENTS Crypto SSL)
# HTTPS fetches (the published mail client configuration): libcurl over the same OpenSSL.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
# The mail client configuration file: a small stream parser that never loads a DTD.
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)

if(PG_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Xml)
endif()
