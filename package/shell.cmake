# Unpacking through the shell and the extraction procedure (Windows only): target `package_shell`.
add_library(package_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/unpack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/extract.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_zip_file.cpp)
target_include_directories(package_shell PUBLIC ${PROJECT_SOURCE_DIR})
# The phase marks of the launch benchmark: nothing, unless an executable brings its own recorder
# (an object of its own is linked before this library is searched).
add_library(launch_phases_off STATIC ${CMAKE_CURRENT_LIST_DIR}/launch_phases_off.cpp)
target_include_directories(launch_phases_off PUBLIC ${PROJECT_SOURCE_DIR})
# win32 holds the work folder routines and the handle owners.
target_link_libraries(package_shell PUBLIC package zip_storage win32 launch_phases_off ole32 shell32
  uuid)
