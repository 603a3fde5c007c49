include(GNUInstallDirs)

# vesto_add_program(NAME LIBRARY [DESTINATION dir]): a program of this folder, built as the
# library LIBRARY from every source but main.cpp (which the tests link) and the executable NAME
# from main.cpp, installed in the sbin folder or in `dir`.
function(vesto_add_program name library)
  cmake_parse_arguments(ARG "" "DESTINATION" "" ${ARGN})
  set(destination ${CMAKE_INSTALL_SBINDIR})
  if(ARG_DESTINATION)
    set(destination ${ARG_DESTINATION})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  if(sources)
    add_library(${library} STATIC ${sources})
    target_link_libraries(${library} PUBLIC vesto_common PRIVATE vesto_warnings)
    target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR})
  else()
    add_library(${library} INTERFACE)
    target_link_libraries(${library} INTERFACE vesto_common)
  endif()
  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${library} vesto_warnings)
  # Without the sections nothing calls, the programs are a third of the size, with as many
  # fewer pages to load and relocate at every start; and a library they call nothing of (the
  # maths library, which the compiler driver always adds) is not loaded either.
  target_link_options(${name} PRIVATE -Wl,--gc-sections -Wl,--as-needed)
  # Loading and relocating the shared libstdc++ would take about half of a run's start-up.
  if(VESTO_CXX_RUNTIME_LINKED_IN)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${destination})
endfunction()
