# fenk_sources(<target> <out>): the absolute paths of <target>'s listed sources.
function(fenk_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(s IN LISTS sources)
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${dir}")
    list(APPEND files "${abs}")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# fenk_source_check(<target> <name> <script> <what> <files>): before <target>
# is built, cmake/<script> reads <files> and fails the build on what it
# refuses; it runs again when one of them changes.
function(fenk_source_check target name script what files)
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DSTAMP=${stamp} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/${script}
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/${script}
    COMMENT "Checking that ${target} ${what}"
    VERBATIM)
  add_custom_target(${target}_${name} DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_${name})
endfunction()

# fenk_no_qt(<target>): the build of <target> fails when one of its listed
# sources (headers included) includes a Qt header.
function(fenk_no_qt target)
  fenk_sources(${target} files)
  fenk_source_check(${target} no_qt NoQtInCore.cmake "uses no Qt" "${files}")
endfunction()

# fenk_no_print(<target> [EXEMPT <file>...]): the build of <target> fails when
# one of its listed sources writes to the standard streams or ends the process
# (cmake/NoPrintInCore.cmake says what counts). EXEMPT names, relative to the
# target's folder, the files allowed to: the engine's stream sink.
function(fenk_no_print target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXEMPT")
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(exempt "")
  foreach(e IN LISTS arg_EXEMPT)
    get_filename_component(abs "${e}" ABSOLUTE BASE_DIR "${dir}")
    if(NOT "${e}" IN_LIST sources)
      message(FATAL_ERROR "fenk_no_print(${target}): ${e} is not one of its sources")
    endif()
    list(APPEND exempt "${abs}")
  endforeach()
  fenk_sources(${target} files)
  if(exempt)
    list(REMOVE_ITEM files ${exempt})
  endif()
  fenk_source_check(${target} no_print NoPrintInCore.cmake "neither prints nor ends the process" "${files}")
endfunction()
