# Copies OpenSSL's DLLs from the dependency cache beside the programs, only when they differ.
# Usage: cmake -DFROM=dir -DTO=dir -P copy-openssl.cmake
# QUIB_OPENSSL_PENDING set in the environment: OpenSSL is still being built beside this build
# (tools/test), which builds again once it is done; nothing is copied meanwhile.
if(DEFINED ENV{QUIB_OPENSSL_PENDING} AND NOT "$ENV{QUIB_OPENSSL_PENDING}" STREQUAL "")
  return()
endif()
foreach(f libcrypto-3-x64.dll libssl-3-x64.dll)
  if(NOT EXISTS "${FROM}/${f}")
    message(FATAL_ERROR "${FROM}/${f} is missing: run tools/setup to build OpenSSL.")
  endif()
endforeach()
foreach(f libcrypto-3-x64.dll libssl-3-x64.dll)
  file(COPY_FILE "${FROM}/${f}" "${TO}/${f}" ONLY_IF_DIFFERENT)
endforeach()
