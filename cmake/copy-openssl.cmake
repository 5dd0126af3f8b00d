# Copies OpenSSL's DLLs from the dependency cache beside the programs, only when they differ.
# Usage: cmake -DFROM=dir -DTO=dir -P copy-openssl.cmake
# QUIB_OPENSSL_PENDING set in the environment: OpenSSL is still being built beside this build
# (tools/test), which builds the target openssl_dlls once it is done; nothing is copied meanwhile.
if(DEFINED ENV{QUIB_OPENSSL_PENDING} AND NOT "$ENV{QUIB_OPENSSL_PENDING}" STREQUAL "")
  return()
endif()
foreach(f libcrypto-3-x64.dll libssl-3-x64.dll)
  if(NOT EXISTS "${FROM}/${f}")
    message(FATAL_ERROR "${FROM}/${f} is missing: run tools/setup to build OpenSSL.")
  endif()
endforeach()
# A copy that fails leaves the old DLL whole: each is written beside and renamed over it.
foreach(f libcrypto-3-x64.dll libssl-3-x64.dll)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${FROM}/${f}" "${TO}/${f}"
                  RESULT_VARIABLE same OUTPUT_QUIET ERROR_QUIET)
  if(same EQUAL 0)
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E copy "${FROM}/${f}" "${TO}/${f}.new" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${TO}/${f}.new")
    message(FATAL_ERROR "could not copy ${FROM}/${f} to ${TO}")
  endif()
  file(RENAME "${TO}/${f}.new" "${TO}/${f}")
endforeach()
