# dependencies.cmake -- every library and program the build and the tests
# use, each found the same way: when one is missing, configuring stops with
# the Debian package that provides it (scripts/install-deps installs them
# all; `scripts/install-deps --list --tests` prints them).
#
#   vidirero_missing(WHAT PACKAGE)   stops configuring: WHAT is missing,
#                                    install the Debian package PACKAGE
#   vidirero_npm_packages(DIR ...)   npm packages installed into the build
#                                    tree at build time (below)

function(vidirero_missing what package)
  message(FATAL_ERROR
    "${what} not found: install the Debian package ${package} "
    "(apt-get install ${package}, or scripts/install-deps --tests for everything)")
endfunction()

# A library with a CMake package file: find_package(NAME), else the package.
macro(vidirero_find_package name package)
  find_package(${name} QUIET ${ARGN})
  if(NOT ${name}_FOUND)
    vidirero_missing("${name} (CMake package)" ${package})
  endif()
endmacro()

# A library with a pkg-config file: an imported target PkgConfig::PREFIX.
macro(vidirero_pkg_check prefix module package)
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  if(NOT ${prefix}_FOUND)
    vidirero_missing("${module} (pkg-config)" ${package})
  endif()
endmacro()

# A header-only library without a package file: the folder holding HEADER.
macro(vidirero_find_header var header package)
  find_path(${var} ${header})
  if(NOT ${var})
    vidirero_missing("${header}" ${package})
  endif()
endmacro()

# A program the tests run: its full path in VAR.
macro(vidirero_find_program var program package)
  find_program(${var} ${program})
  if(NOT ${var})
    vidirero_missing("the program ${program}" ${package})
  endif()
endmacro()

find_package(PkgConfig QUIET)
if(NOT PkgConfig_FOUND)
  vidirero_missing("pkg-config" pkg-config)
endif()
vidirero_pkg_check(SQLITE3 sqlite3 libsqlite3-dev)
vidirero_pkg_check(LIBCRYPT libcrypt libcrypt-dev)
# SSH for terminal callers (libssh in server mode), HTTPS for the page
# (Boost.Asio's SSL stream over OpenSSL, which also makes the self-signed
# certificate).
vidirero_pkg_check(LIBSSH libssh libssh-dev)
vidirero_find_package(OpenSSL libssl-dev)
# HTTP through Boost.Beast on Boost.Asio (both header-only), JSON through
# nlohmann/json.
vidirero_find_package(Boost libboost-dev CONFIG COMPONENTS headers)
vidirero_find_package(nlohmann_json nlohmann-json3-dev CONFIG)
vidirero_find_package(CLI11 libcli11-dev CONFIG)
find_package(Threads REQUIRED)
# The web page's browser-side packages are installed with npm at build time.
vidirero_find_program(NPM_PROGRAM npm npm)

# Copies package.json, package-lock.json and the further FILES from
# SOURCE_DIR into DIR and adds the build step that runs `npm ci` there,
# redone whenever the lock file changes.  What depends on the packages
# depends on ${DIR}/node_modules/.package-lock.json.  WHAT names them in the
# build's output.
function(vidirero_npm_packages dir source_dir what)
  foreach(file package.json package-lock.json ${ARGN})
    configure_file(${source_dir}/${file} ${dir}/${file} COPYONLY)
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/node_modules/.package-lock.json
    COMMAND ${NPM_PROGRAM} ci --no-audit --no-fund --loglevel=error
    DEPENDS ${dir}/package-lock.json
    WORKING_DIRECTORY ${dir}
    COMMENT "Installing ${what}'s npm packages into ${dir}")
endfunction()
