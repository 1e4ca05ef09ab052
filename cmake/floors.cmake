# Which library each file under src/ belongs to. The rules are tried in order
# on the path relative to src/; the first that matches wins and a file no rule
# takes sits on the services floor.
#
#   platform  files, keychain, clock, HTTP, share and save facilities
#   models    plain values
#   views     every widget, page and dialog (the only floor that links Qt Widgets)
#   devices   rig and rotator code: codecs, transports, protocol clients, parsers
#   services  parsers, stores, services and everything else without a widget
#
# A new widget, page or dialog needs no entry when its path matches a view rule
# (a widgets/ folder, "page" or "dialog" in the file name); otherwise add its
# path to the views list below.
set(PELORIN_FLOOR_RULES
  platform "^platform/"
  platform "^utils/error_sanitizer\\."
  platform "^utils/secret_redaction\\."
  models   "^models/"
  views    "(^|/)widgets/"
  views    "page[^/]*$"
  views    "dialogs?[^/]*$"
  views    "^myapp\\."
  views    "^aprs/aprs_messages_panel\\."
  views    "^aprs/aprs_ssid_filter_chips\\."
  views    "^aprs/aprs_bulletins_panel\\."
  views    "^aprs/aprs_tap_popup\\."
  views    "^pass_list_picture\\."
  views    "^pass_timeline_painter\\."
  views    "^services/image_export_helper\\."
  views    "^utils/rebuild_all_descendants\\."
  views    "^utils/share_popover_origin\\."
  devices  "^rig_control/"
  devices  "^rotor_control/"
)
set(PELORIN_FLOORS platform models devices services views)

# Sets <out> to the floor of <relative> (a path relative to src/).
function(pelorin_floor_of relative out)
  set(rules ${PELORIN_FLOOR_RULES})
  while(rules)
    list(POP_FRONT rules floor pattern)
    if(relative MATCHES "${pattern}")
      set(${out} ${floor} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  set(${out} services PARENT_SCOPE)
endfunction()

# Sorts <files> (absolute paths under <root>) into PELORIN_<FLOOR>_SOURCES.
macro(pelorin_sort_by_floor root)
  foreach(floor IN LISTS PELORIN_FLOORS)
    set(PELORIN_${floor}_SOURCES)
  endforeach()
  foreach(file IN ITEMS ${ARGN})
    file(RELATIVE_PATH relative ${root} ${file})
    pelorin_floor_of(${relative} floor)
    list(APPEND PELORIN_${floor}_SOURCES ${file})
  endforeach()
endmacro()

# Adds a build step that fails when a file of <files> includes a Qt Widgets
# header (in any spelling) or a view of this project. Every target in
# <guarded_targets> waits for it.
function(pelorin_forbid_widget_includes check_target files views guarded_targets)
  get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  get_target_property(gui_dirs Qt6::Gui INTERFACE_INCLUDE_DIRECTORIES)
  set(widget_dir)
  set(gui_dir)
  foreach(dir IN LISTS widget_dirs)
    if(dir MATCHES "/QtWidgets$")
      set(widget_dir ${dir})
    endif()
  endforeach()
  foreach(dir IN LISTS gui_dirs)
    if(dir MATCHES "/QtGui$")
      set(gui_dir ${dir})
    endif()
  endforeach()
  if(NOT widget_dir OR NOT gui_dir)
    message(FATAL_ERROR "Could not find the QtWidgets and QtGui include folders")
  endif()
  # The headers Qt Widgets still ships for classes that moved to Qt Gui
  # (QAction, QShortcut...) are allowed: they resolve to Qt Gui.
  file(GLOB widget_headers RELATIVE ${widget_dir} ${widget_dir}/*)
  file(GLOB gui_headers RELATIVE ${gui_dir} ${gui_dir}/*)
  list(REMOVE_ITEM widget_headers ${gui_headers})
  list(APPEND widget_headers QtWidgets)

  set(list_file ${CMAKE_BINARY_DIR}/floor_check/${check_target}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/floor_check/${check_target}.stamp)
  file(CONFIGURE OUTPUT ${list_file} CONTENT
"set(CHECKED_FILES [==[${files}]==])
set(WIDGET_HEADERS [==[${widget_headers}]==])
set(VIEW_FILES [==[${views}]==])
set(SOURCE_ROOT [==[${CMAKE_SOURCE_DIR}/src]==])
")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIST_FILE=${list_file} -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_widget_includes.cmake
    DEPENDS ${files} ${list_file} ${CMAKE_SOURCE_DIR}/cmake/check_widget_includes.cmake
    COMMENT "Checking that no file below the views includes a widget"
    VERBATIM)
  add_custom_target(${check_target} ALL DEPENDS ${stamp})
  foreach(target IN LISTS guarded_targets)
    add_dependencies(${target} ${check_target})
  endforeach()
endfunction()
