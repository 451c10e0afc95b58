# Fails when a file of a core library writes to the standard streams or ends
# the process: library code returns or throws its message, and only the
# program at the edge prints it (fenk's command line, the shell's windows).
# The shell runs these libraries in-process, where a stray line is lost and an
# exit takes the user's unsaved work with it.
#   cmake -DLIBRARY=<name> -DSTAMP=<file> -DFILES=<a;b;...> -P NoPrintInCore.cmake
# The caller leaves out the files allowed to print (the engine's stream sink).
# Comments and string and character literals are not read, so a comment or a
# message may name what the code avoids.

# Word boundaries by hand: CMake's regular expressions have no \b. A call is
# the name followed by "(", not reached through "." or "->" (a member of ours).
set(before "(^|[^A-Za-z0-9_])")
set(beforeCall "(^|[^A-Za-z0-9_.>])")
set(after "([^A-Za-z0-9_]|$)")
set(patterns
  # The standard streams, by any road: iostream, stdio, the descriptors.
  "${before}(cout|cerr|clog|wcout|wcerr|wclog|stdout|stderr|STDOUT_FILENO|STDERR_FILENO)${after}"
  # stdio calls that write to standard output or error without naming it.
  "${beforeCall}(printf|vprintf|puts|putchar|perror)[ \t]*\\("
  # Ending the process.
  "${beforeCall}(exit|_exit|_Exit|quick_exit|abort|terminate)[ \t]*\\(")
list(JOIN patterns "|" anyPattern)

# A file is split into lines through a CMake list, whose separators and
# escapes (; [ ] \) would break lines apart or join them: they stand in for
# characters a source file never holds while it is read.
string(ASCII 1 kBackslash)
string(ASCII 2 kSemicolon)
string(ASCII 3 kOpenBracket)
string(ASCII 4 kCloseBracket)

set(offenders "")
foreach(f IN LISTS FILES)
  file(READ "${f}" text)
  string(REGEX MATCH "${anyPattern}" maybe "${text}")
  if(maybe STREQUAL "")
    continue()  # most files: nothing that even looks like it
  endif()
  string(REPLACE "\\" "${kBackslash}" text "${text}")
  string(REPLACE ";" "${kSemicolon}" text "${text}")
  string(REPLACE "[" "${kOpenBracket}" text "${text}")
  string(REPLACE "]" "${kCloseBracket}" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  set(inBlock FALSE)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Literals first, so that "//" or "/*" inside one starts no comment.
    string(REGEX REPLACE "'(${kBackslash}.|[^'${kBackslash}])'" "' '" rest "${line}")
    string(REGEX REPLACE "\"(${kBackslash}.|[^\"${kBackslash}])*\"" "\"\"" rest "${rest}")
    set(code "")
    while(NOT rest STREQUAL "")
      if(inBlock)
        string(FIND "${rest}" "*/" end)
        if(end EQUAL -1)
          break()
        endif()
        math(EXPR end "${end} + 2")
        string(SUBSTRING "${rest}" ${end} -1 rest)
        set(inBlock FALSE)
      else()
        string(FIND "${rest}" "//" lineComment)
        string(FIND "${rest}" "/*" blockComment)
        if(blockComment EQUAL -1 OR (lineComment GREATER -1 AND lineComment LESS blockComment))
          if(lineComment GREATER -1)
            string(SUBSTRING "${rest}" 0 ${lineComment} rest)
          endif()
          string(APPEND code "${rest}")
          break()
        endif()
        string(SUBSTRING "${rest}" 0 ${blockComment} head)
        string(APPEND code "${head} ")
        math(EXPR blockComment "${blockComment} + 2")
        string(SUBSTRING "${rest}" ${blockComment} -1 rest)
        set(inBlock TRUE)
      endif()
    endwhile()
    string(REGEX MATCH "${anyPattern}" hit "${code}")
    if(NOT hit STREQUAL "")
      string(STRIP "${line}" shown)
      list(APPEND offenders "${f}:${number}: ${shown}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  string(REPLACE "${kBackslash}" "\\" text "${text}")
  string(REPLACE "${kSemicolon}" ";" text "${text}")
  string(REPLACE "${kOpenBracket}" "[" text "${text}")
  string(REPLACE "${kCloseBracket}" "]" text "${text}")
  message(FATAL_ERROR "The ${LIBRARY} library must not write to the standard streams nor end the process "
                      "(return or throw the message, and let the program print it):\n  ${text}")
endif()
file(TOUCH "${STAMP}")
