# libgcrypt for the packager: RSA, PBKDF2, HMAC-SHA-256, AES-256-CBC and random bytes, on both
# platforms. Static in a Windows tree (tarnwick-pack.exe carries it), Debian's shared library natively.
# One target, tarnwick_gcrypt, for every library that needs it.
if(TARGET tarnwick_gcrypt)
  return()
endif()
add_library(tarnwick_gcrypt INTERFACE)
if(WIN32)
  find_library(GCRYPT_LIBRARY libgcrypt.a REQUIRED)
  find_library(GPG_ERROR_LIBRARY libgpg-error.a REQUIRED)
  find_path(GCRYPT_INCLUDE_DIR gcrypt.h REQUIRED)
  target_include_directories(tarnwick_gcrypt SYSTEM INTERFACE ${GCRYPT_INCLUDE_DIR})
  target_link_libraries(tarnwick_gcrypt INTERFACE ${GCRYPT_LIBRARY} ${GPG_ERROR_LIBRARY} bcrypt advapi32 ws2_32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET libgcrypt>=1.10)
  target_link_libraries(tarnwick_gcrypt INTERFACE PkgConfig::GCRYPT)
endif()
