# Imported targets for the third-party libraries that tools/build-deps cross-builds into
# the dependency cache (QUIB_DEPS_DIR: $QUIB_DEPS/x86_64 or $QUIB_DEPS/i686).
#   quib::pcre2 quib::png quib::jpeg quib::gif quib::zlib   static libraries
# OpenSSL's DLLs (x86_64 only) are loaded at run time by name: nothing compiles against them.

if(NOT QUIB_DEPS_DIR)
  message(FATAL_ERROR "QUIB_DEPS_DIR is not set: configure through tools/build, which points it "
                      "at the dependency cache built by tools/setup.")
endif()

set(QUIB_DEPS_LIBS libpcre2-8.a libpng16.a libjpeg.a libgif.a)
set(QUIB_DEPS_HEADERS pcre2.h png.h jpeglib.h gif_lib.h)
set(_quib_deps_missing "")
foreach(f ${QUIB_DEPS_LIBS})
  if(NOT EXISTS "${QUIB_DEPS_DIR}/lib/${f}")
    list(APPEND _quib_deps_missing "lib/${f}")
  endif()
endforeach()
foreach(f ${QUIB_DEPS_HEADERS})
  if(NOT EXISTS "${QUIB_DEPS_DIR}/include/${f}")
    list(APPEND _quib_deps_missing "include/${f}")
  endif()
endforeach()
if(_quib_deps_missing)
  list(JOIN _quib_deps_missing ", " _quib_deps_missing)
  message(FATAL_ERROR "The dependency cache ${QUIB_DEPS_DIR} is missing or incomplete "
                      "(${_quib_deps_missing}). Run tools/setup to build it.")
endif()

# zlib is MinGW's own static copy (libz-mingw-w64-dev); libpng was built against it. Its
# header sits in the compiler's own include folder.
set(QUIB_ZLIB_A "/usr/${QUIB_TRIPLE}/lib/libz.a")
if(NOT EXISTS "${QUIB_ZLIB_A}")
  message(FATAL_ERROR "Static zlib ${QUIB_ZLIB_A} not found: run tools/setup "
                      "(it installs libz-mingw-w64-dev).")
endif()

function(quib_import_static name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${QUIB_DEPS_DIR}/include")
endfunction()

add_library(quib::zlib STATIC IMPORTED GLOBAL)
set_target_properties(quib::zlib PROPERTIES IMPORTED_LOCATION "${QUIB_ZLIB_A}")

quib_import_static(quib::pcre2 "${QUIB_DEPS_DIR}/lib/libpcre2-8.a")
# Static linking on Windows needs PCRE2_STATIC, or the header asks for DLL imports.
set_target_properties(quib::pcre2 PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "PCRE2_STATIC;PCRE2_CODE_UNIT_WIDTH=8")

quib_import_static(quib::png "${QUIB_DEPS_DIR}/lib/libpng16.a")
set_target_properties(quib::png PROPERTIES INTERFACE_LINK_LIBRARIES quib::zlib)

quib_import_static(quib::jpeg "${QUIB_DEPS_DIR}/lib/libjpeg.a")
quib_import_static(quib::gif "${QUIB_DEPS_DIR}/lib/libgif.a")

# Where the run-time DLLs of OpenSSL live (x86_64 only).
set(QUIB_OPENSSL_BIN_DIR "${QUIB_DEPS_DIR}/bin")
