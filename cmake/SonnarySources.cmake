# Source lists of the two libraries. Every source under a subsystem folder belongs to the
# library that folder is part of; in app/ the log, paths and platform files are core, the
# rest (start-up, UI services, single instance) needs Widgets.
set(SONNARY_APP_CORE_FILES vlog utils platformfiles appidentity commandline)

file(GLOB SONNARY_CORE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/tags/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tags/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/model/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/model/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/services/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/services/*.h)
file(GLOB SONNARY_UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
file(GLOB _app_files CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/app/*.h)
foreach(_f IN LISTS _app_files)
  get_filename_component(_base ${_f} NAME_WE)
  if(_base IN_LIST SONNARY_APP_CORE_FILES)
    list(APPEND SONNARY_CORE_SOURCES ${_f})
  elseif(NOT _base STREQUAL "main")
    list(APPEND SONNARY_UI_SOURCES ${_f})
  endif()
endforeach()
