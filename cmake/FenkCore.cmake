# fenk_no_qt(<target>): the build of <target> fails when one of its listed
# sources (headers included) includes a Qt header.
function(fenk_no_qt target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(files "")
  foreach(s IN LISTS sources)
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${dir}")
    list(APPEND files "${abs}")
  endforeach()
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}_no_qt.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${target} -DSTAMP=${stamp} "-DFILES=${files}"
            -P ${PROJECT_SOURCE_DIR}/cmake/NoQtInCore.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/NoQtInCore.cmake
    COMMENT "Checking that ${target} uses no Qt"
    VERBATIM)
  add_custom_target(${target}_no_qt DEPENDS "${stamp}")
  add_dependencies(${target} ${target}_no_qt)
endfunction()
