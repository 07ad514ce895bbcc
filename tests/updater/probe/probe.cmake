# Two builds of the version probe, the installed program and its update, for
# the restart tests of the updater.
foreach(version IN ITEMS 1.0.0 2.0.0)
  string(REPLACE "." "_" stem "${version}")
  add_executable(updater_probe_${stem} ${CMAKE_CURRENT_LIST_DIR}/version_probe.cc)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/version_probe.cc PROPERTIES LANGUAGE CXX)
  target_compile_definitions(updater_probe_${stem} PRIVATE VRK_PROBE_VERSION="${version}")
  target_link_libraries(updater_probe_${stem} PRIVATE vrk_app vrk_core vrk_warnings)
  # Without symbols: the tests copy and pack it several times.
  target_link_options(updater_probe_${stem} PRIVATE -s -Wl,--gc-sections)
endforeach()
target_compile_definitions(updater_tests PRIVATE VRK_PROBE_OLD="$<TARGET_FILE:updater_probe_1_0_0>"
                                                 VRK_PROBE_NEW="$<TARGET_FILE:updater_probe_2_0_0>")
add_dependencies(updater_tests updater_probe_1_0_0 updater_probe_2_0_0)
