# Fails when a file of a core library includes a Qt header: the engine, the
# chart layer, the Voronoi core, the tools' core and fileio are used without Qt
# (the engine program, tests, benchmarks, fuzzers), and their rule must not
# rest on a missing include path.
#   cmake -DLIBRARY=<name> -DSTAMP=<file> -DFILES=<a;b;...> -P NoQtInCore.cmake
set(offenders "")
foreach(f IN LISTS FILES)
  file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>\"]*)[>\"]")
  foreach(h IN LISTS hits)
    string(STRIP "${h}" h)
    list(APPEND offenders "${f}: ${h}")
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "The ${LIBRARY} library must not use Qt:\n  ${text}")
endif()
file(TOUCH "${STAMP}")
