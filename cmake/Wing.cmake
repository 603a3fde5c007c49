# vesto_add_wing(NAME [REALISES HEADER] [LINKS WING...]): the platform wing of the current folder,
# built as the library vesto_NAME from the folder's sources, linked with the wings it uses. Every
# include of a platform header in the folder is checked before the wing compiles: a file may include
# headers of its own wing and of the wings its target links (directly or through them), nothing
# else of the project. The facility's interface common/screen.h is included only by the wing that
# says it REALISES it; the wings below draw with its names from platform/screen/screen_vocabulary.h.
function(vesto_add_wing name)
  cmake_parse_arguments(ARG "" "REALISES" "LINKS" ${ARGN})
  set(target vesto_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)

  set(linked_wings)
  foreach(wing IN LISTS ARG_LINKS)
    get_property(reach GLOBAL PROPERTY vesto_wing_reach_${wing})
    if(NOT DEFINED reach OR reach STREQUAL "")
      message(FATAL_ERROR "wing ${name} links ${wing}, which is not defined before it")
    endif()
    list(APPEND linked_wings ${reach})
  endforeach()
  list(REMOVE_DUPLICATES linked_wings)
  set_property(GLOBAL PROPERTY vesto_wing_reach_${name} ${name} ${linked_wings})

  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE vesto_warnings)
    foreach(wing IN LISTS ARG_LINKS)
      target_link_libraries(${target} PUBLIC vesto_${wing})
    endforeach()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    foreach(wing IN LISTS ARG_LINKS)
      target_link_libraries(${target} INTERFACE vesto_${wing})
    endforeach()
  endif()

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DWING=${name} "-DREACH=${name};${linked_wings}" "-DFILES=${files}"
            "-DREALISES=${ARG_REALISES}"
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckWingIncludes.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/CheckWingIncludes.cmake
    COMMENT "Checking the includes of the ${name} wing"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
