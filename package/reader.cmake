# The data file reader: header block opening and payload passes. The launcher uses it with the
# built-in public key; the packager's inspect command with a key it is given.
add_library(package STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/header_block.cpp
  ${CMAKE_CURRENT_LIST_DIR}/name_compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/opened_block.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payload_pass.cpp)
target_include_directories(package PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(package PUBLIC crypto bignum public_key)
