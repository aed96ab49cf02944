# The launcher's built-in RSA public key (8192-bit modulus, exponent of at most 64 bits).
#
#   TARNWICK_PUBLIC_KEY   PEM public key ("BEGIN PUBLIC KEY") to build in. When empty, a development
#                         key pair is made once under build/dev-key/ and shared by every build tree.
#   TARNWICK_RELEASE      refuse to configure without TARNWICK_PUBLIC_KEY.
#
# Gives the target `public_key` (the key as a generated source, declared by package/public_key.h),
# TARNWICK_PUBLIC_KEY (resolved), TARNWICK_DEV_PRIVATE_KEY (only when the development key is built
# in) and the function tarnwick_ensure_dev_key(), which tests use to get a key pair to pack with.
# No private key is ever compiled into anything.

set(TARNWICK_PUBLIC_KEY "" CACHE FILEPATH "PEM RSA public key (8192-bit) built into the launcher")
option(TARNWICK_RELEASE "Release build: requires TARNWICK_PUBLIC_KEY" OFF)

find_program(TARNWICK_OPENSSL openssl REQUIRED)
set(TARNWICK_DEV_KEY_DIR ${PROJECT_SOURCE_DIR}/build/dev-key)

# Makes the development key pair once; configures of several build trees may run at the same time.
function(tarnwick_ensure_dev_key private_out public_out)
  set(private ${TARNWICK_DEV_KEY_DIR}/tarnwick-dev.pem)
  set(public ${TARNWICK_DEV_KEY_DIR}/tarnwick-dev.pub.pem)
  file(MAKE_DIRECTORY ${TARNWICK_DEV_KEY_DIR})
  file(LOCK ${TARNWICK_DEV_KEY_DIR}/.lock GUARD FUNCTION TIMEOUT 600)
  if(NOT EXISTS ${public})
    message(STATUS "Making the development key pair (8192-bit RSA, takes a while): ${private}")
    # umask first, so the private key is never readable by others, not even for a moment.
    execute_process(
      COMMAND sh -c "umask 077 && \"$1\" genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:8192 \
-pkeyopt rsa_keygen_pubexp:65537 -out \"$2.tmp\" && mv \"$2.tmp\" \"$2\" \
&& \"$1\" pkey -in \"$2\" -pubout -out \"$3.tmp\" && mv \"$3.tmp\" \"$3\"" sh
              ${TARNWICK_OPENSSL} ${private} ${public}
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Cannot make the development key pair in ${TARNWICK_DEV_KEY_DIR}: ${errors}")
    endif()
  endif()
  set(${private_out} ${private} PARENT_SCOPE)
  set(${public_out} ${public} PARENT_SCOPE)
endfunction()

# Reads modulus and exponent of a PEM public key; stops the configuration unless it is 8192-bit RSA
# with an exponent that fits in 64 bits.
function(tarnwick_read_public_key pem modulus_out exponent_out)
  if(NOT EXISTS ${pem} OR IS_DIRECTORY ${pem})
    message(FATAL_ERROR "TARNWICK_PUBLIC_KEY: no such file: ${pem}")
  endif()
  execute_process(COMMAND ${TARNWICK_OPENSSL} rsa -pubin -in ${pem} -noout -text
    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "TARNWICK_PUBLIC_KEY: ${pem} is not a PEM RSA public key (BEGIN PUBLIC KEY)")
  endif()
  if(NOT text MATCHES "Public-Key: \\(8192 bit\\)")
    message(FATAL_ERROR "TARNWICK_PUBLIC_KEY: ${pem} is not an 8192-bit RSA key")
  endif()
  # openssl prints an exponent that fits in one 64-bit word as "Exponent: 65537 (0x10001)".
  if(NOT text MATCHES "Exponent: [0-9]+ \\(0x([0-9a-fA-F]+)\\)")
    message(FATAL_ERROR "TARNWICK_PUBLIC_KEY: the exponent of ${pem} does not fit in 64 bits")
  endif()
  set(exponent ${CMAKE_MATCH_1})
  execute_process(COMMAND ${TARNWICK_OPENSSL} rsa -pubin -in ${pem} -noout -modulus
    RESULT_VARIABLE status OUTPUT_VARIABLE modulus ERROR_QUIET)
  string(STRIP "${modulus}" modulus)
  if(NOT status EQUAL 0 OR NOT modulus MATCHES "^Modulus=([0-9A-Fa-f]+)$")
    message(FATAL_ERROR "TARNWICK_PUBLIC_KEY: cannot read the modulus of ${pem}")
  endif()
  set(hex ${CMAKE_MATCH_1})
  string(LENGTH ${hex} digits)
  if(NOT digits EQUAL 2048)
    message(FATAL_ERROR "TARNWICK_PUBLIC_KEY: the modulus of ${pem} is not 1024 bytes")
  endif()
  set(${modulus_out} ${hex} PARENT_SCOPE)
  set(${exponent_out} ${exponent} PARENT_SCOPE)
endfunction()

if(TARNWICK_PUBLIC_KEY)
  get_filename_component(key_path ${TARNWICK_PUBLIC_KEY} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  unset(TARNWICK_DEV_PRIVATE_KEY)
elseif(TARNWICK_RELEASE)
  message(FATAL_ERROR "A release build needs your own key: configure with "
    "-DTARNWICK_PUBLIC_KEY=/path/to/key.pub (an 8192-bit RSA public key in PEM form)")
else()
  tarnwick_ensure_dev_key(TARNWICK_DEV_PRIVATE_KEY key_path)
endif()
# From here on TARNWICK_PUBLIC_KEY names the key actually built in (the cache entry stays as given).
set(TARNWICK_PUBLIC_KEY ${key_path})
set(TARNWICK_PUBLIC_KEY_RESOLVED ${key_path})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${key_path})

tarnwick_read_public_key(${key_path} modulus_hex exponent_hex)
string(REGEX REPLACE "([0-9A-Fa-f][0-9A-Fa-f])" "0x\\1," modulus_bytes ${modulus_hex})
string(REPEAT "0x..," 16 sixteen_bytes)  # CMake regexes have no {n} counts
string(REGEX REPLACE "(${sixteen_bytes})" "\\1\n    " TARNWICK_PUBLIC_MODULUS_BYTES ${modulus_bytes})
set(TARNWICK_PUBLIC_EXPONENT_HEX ${exponent_hex})
configure_file(${CMAKE_CURRENT_LIST_DIR}/public_key.cpp.in ${CMAKE_BINARY_DIR}/generated/public_key.cpp @ONLY)

add_library(public_key STATIC ${CMAKE_BINARY_DIR}/generated/public_key.cpp)
target_include_directories(public_key PUBLIC ${PROJECT_SOURCE_DIR})
message(STATUS "Built-in public key: ${key_path}")
