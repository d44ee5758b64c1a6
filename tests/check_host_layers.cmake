# Fails when a host folder includes a header of a folder above it.  The
# layers, lowest first; api (the module's header) may be included by all.
# The runner and the board stand on top and never include each other; the
# board's own folders (host/server/*/) are layers too, lowest first.
set(layers base storage channels services messages mail engine setup)
set(server_layers net text logon board terminal web sysop)

# The level of the folder of RELATIVE (a path under host/) in *LEVEL: -1
# for a folder outside the layers (api, web), 100 + the board layer's own
# level for host/server/LAYER/, 1000 for the runner.
function(layer_level relative level)
  string(REGEX REPLACE "/.*" "" folder "${relative}")
  if(folder STREQUAL "scenario")
    set(found 1000)
  elseif(folder STREQUAL "server")
    string(REGEX REPLACE "^server/([^/]+)/.*" "\\1" part "${relative}")
    list(FIND server_layers "${part}" found)
    if(found LESS 0)
      set(found 199)  # a file of host/server/ outside its layers: above them all
    else()
      math(EXPR found "100 + ${found}")
    endif()
  else()
    list(FIND layers "${folder}" found)
  endif()
  set(${level} ${found} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources "${HOST}/*.h" "${HOST}/*.cpp")
set(faults "")
foreach(source ${sources})
  file(RELATIVE_PATH relative "${HOST}" "${source}")
  layer_level("${relative}" level)
  if(level LESS 0)
    continue()
  endif()
  file(STRINGS "${source}" includes REGEX "^#include \"host/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"host/(.*)\".*" "\\1" included "${line}")
    layer_level("${included}" included_level)
    if(level EQUAL 1000 AND included_level GREATER_EQUAL 100 AND included_level LESS 1000)
      list(APPEND faults "host/${relative}: ${line}")  # the runner includes the board
    elseif(level LESS 1000 AND included_level GREATER level)
      list(APPEND faults "host/${relative}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " listed "${faults}")
  message(FATAL_ERROR "includes of a higher host layer:\n  ${listed}")
endif()
