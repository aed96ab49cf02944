# The extraction procedure (Windows only): the temporary ZIP file, unpacking it into the work folder
# and the steps from the data file to the program's command line. Target `package_extract`.
add_library(package_extract STATIC
  ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_zip_file.cpp)
target_include_directories(package_extract PUBLIC ${PROJECT_SOURCE_DIR})
# The phase marks of the launch benchmark: nothing, unless an executable brings its own recorder
# (an object of its own is linked before this library is searched).
add_library(launch_phases_off STATIC ${CMAKE_CURRENT_LIST_DIR}/launch_phases_off.cpp)
target_include_directories(launch_phases_off PUBLIC ${PROJECT_SOURCE_DIR})
# The real shell's ZIP handler, in a library of its own so that a test build can link a fake shell
# before this one is searched.
add_library(shell_storage STATIC ${CMAKE_CURRENT_LIST_DIR}/shell_storage.cpp)
target_include_directories(shell_storage PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(shell_storage PUBLIC shell32 ole32 uuid)
# win32 holds the work folder routines and the handle owners.
target_link_libraries(package_extract PUBLIC package zip_storage win32 launch_phases_off shell_storage ole32
  shell32 uuid)
