# The libraries are layers, lowest first; each may link only the layers below its own, so that an
# upward include does not compile. platform/linux sits beside the layers: only the executable and
# the tests link it.
set(NOCTEN_LAYERS platform core update guide ui lock onboarding app)

# nocten_include_folder(<target> [EXCEPT <subfolders>...])
# Puts on <target>'s public include path a folder of the build tree that holds only the calling
# folder, under its own name ("core/Config.h" resolves, "lock/ScreenManager.h" does not). EXCEPT
# leaves out subfolders that are libraries of their own.
function(nocten_include_folder target)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(link ${root}/${folder})
  if(IS_SYMLINK ${link})
    file(REMOVE ${link})
  elseif(EXISTS ${link})
    file(REMOVE_RECURSE ${link})
  endif()
  if(ARG_EXCEPT)
    file(MAKE_DIRECTORY ${link})
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(REMOVE_ITEM entries ${ARG_EXCEPT})
    foreach(entry ${entries})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${entry} ${link}/${entry} SYMBOLIC)
    endforeach()
  else()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# nocten_layer(<target> [USES <targets>...] [EXCEPT <subfolders>...])
# Declares the library of the calling folder: its include folder, our warnings, and the libraries
# below it that its headers use (linked publicly). At the end of the configuration every layer's
# direct links are checked against the order above.
function(nocten_layer target)
  cmake_parse_arguments(ARG "" "" "USES;EXCEPT" ${ARGN})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES NOCTEN_LAYER ${folder})
  nocten_include_folder(${target} EXCEPT ${ARG_EXCEPT})
  if(ARG_USES)
    target_link_libraries(${target} PUBLIC ${ARG_USES})
  endif()
  nocten_warnings(${target})
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
    CALL _nocten_check_layer [[${target}]])")
endfunction()

function(_nocten_check_layer target)
  get_target_property(layer ${target} NOCTEN_LAYER)
  list(FIND NOCTEN_LAYERS ${layer} rank)
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(lib ${links})
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(below ${lib} NOCTEN_LAYER)
    if(NOT below)
      continue()
    endif()
    list(FIND NOCTEN_LAYERS ${below} below_rank)
    if(below_rank EQUAL -1 OR rank EQUAL -1 OR NOT below_rank LESS rank)
      if(NOT (rank EQUAL -1 AND below STREQUAL "platform"))
        message(FATAL_ERROR "${target} (${layer}/) links ${lib} (${below}/), which is not below it")
      endif()
    endif()
  endforeach()
endfunction()
