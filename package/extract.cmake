# The extraction procedure (Windows only): the temporary ZIP file, unpacking it into the work folder
# and the steps from the data file to the program's command line, and the table of the launch's
# failures. Target `package_extract`.
add_library(package_extract STATIC
  ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/free_space.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parallel_copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/payload_contents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/launch_failure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_zip_file.cpp)
target_include_directories(package_extract PUBLIC ${PROJECT_SOURCE_DIR})
# win32 holds the work folder routines and the handle owners.
target_link_libraries(package_extract PUBLIC package zip_storage win32 ole32 shell32 uuid)

# Its two seams, each linked by whoever links package_extract, as an object of its own (one
# definition of each, cmake/Launcher.cmake): the phase marks of the launch benchmark, which the
# shipped launcher leaves empty, and the real shell's ZIP handler, which a test build replaces.
add_library(launch_phases_off OBJECT ${CMAKE_CURRENT_LIST_DIR}/launch_phases_off.cpp)
target_include_directories(launch_phases_off PUBLIC ${PROJECT_SOURCE_DIR})
add_library(shell_storage OBJECT ${CMAKE_CURRENT_LIST_DIR}/shell_storage.cpp)
target_include_directories(shell_storage PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(shell_storage PUBLIC shell32 ole32 uuid)
