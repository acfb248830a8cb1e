# The program's layers, lowest first. Each folder is compiled by a target that can see its
# own folder and the folders below it, and nothing else: an include that runs upward, or
# across to a sibling, fails to compile.
#
#   base/                       paths, log, platform files, string and path helpers
#   tags/                       the tag access layer over TagLib            (sees base)
#   model/                      items, tag manager, workers, edit session   (sees base, tags)
#   services/                   analytics, version check, name and command line (sees base)
#   widgets/                    the widget kit and the UI services          (sees base)
#   ui/                         views and dialogs                           (sees widgets, core)
#   app/                        start-up and the single-instance guard      (sees everything)
#
# base, tags, model and services make up sonnary_core (no Widgets); widgets, ui and app make
# up sonnary_ui. A target sees a folder through a directory in the build tree that holds a
# link to it, so that "#include "ui/x.h"" has nowhere to resolve from a lower layer.

set(SONNARY_LAYER_ROOT ${CMAKE_CURRENT_BINARY_DIR}/layers)

# sonnary_expose(<folder>): makes <build>/layers/<folder>/<folder> a link to the source folder
# and returns the include directory that shows only that folder in SONNARY_EXPOSED_DIR.
function(sonnary_expose folder)
  set(dir ${SONNARY_LAYER_ROOT}/${folder})
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS ${dir}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  set(SONNARY_EXPOSED_DIR ${dir} PARENT_SCOPE)
endfunction()

# sonnary_layer(<folder> <Qt components...> SEES <lower folders...>): an object library
# sonnary_layer_<folder> of the folder's sources.
function(sonnary_layer folder)
  cmake_parse_arguments(L "" "" "QT;SEES;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  foreach(ex IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${ex})
  endforeach()
  add_library(sonnary_layer_${folder} OBJECT ${sources})
  foreach(seen IN LISTS L_SEES folder)
    sonnary_expose(${seen})
    target_include_directories(sonnary_layer_${folder} PUBLIC ${SONNARY_EXPOSED_DIR})
  endforeach()
  foreach(component IN LISTS L_QT)
    target_link_libraries(sonnary_layer_${folder} PUBLIC Qt5::${component})
  endforeach()
endfunction()

sonnary_layer(base QT Core Gui DBus)
target_link_libraries(sonnary_layer_base PRIVATE spdlog::spdlog)
sonnary_layer(tags QT Core Gui SEES base)
target_link_libraries(sonnary_layer_tags PRIVATE PkgConfig::TAGLIB)
sonnary_layer(model QT Core Gui Concurrent SEES base tags)
target_link_libraries(sonnary_layer_model PRIVATE PkgConfig::TAGLIB)
sonnary_layer(services QT Core Gui Network SEES base)

sonnary_layer(widgets QT Core Gui Widgets SEES base)
sonnary_layer(ui QT Core Gui Widgets Network Multimedia SEES base tags model services widgets)
sonnary_layer(app QT Core Gui Widgets Network SEES base tags model services widgets ui
  EXCLUDE main.cpp)
