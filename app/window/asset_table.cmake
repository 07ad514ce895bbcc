# The build step that embeds the front end: the generator compresses every file
# of the front end's build output (frontend/dist once it exists, the placeholder
# page until then) and writes the exact-match table that is linked into vrk_app.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)

add_executable(vrk_asset_table_gen ${PROJECT_SOURCE_DIR}/tools/asset_table/asset_table_gen.cpp)
target_link_libraries(vrk_asset_table_gen PRIVATE PkgConfig::BROTLI vrk_warnings)

if(EXISTS ${PROJECT_SOURCE_DIR}/frontend/dist/index.html)
  set(VRK_FRONTEND_FILES_DIR ${PROJECT_SOURCE_DIR}/frontend/dist)
else()
  set(VRK_FRONTEND_FILES_DIR ${CMAKE_CURRENT_SOURCE_DIR}/window/placeholder)
endif()
# Creating frontend/dist changes the folder, which makes CMake choose again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/frontend)
file(GLOB_RECURSE VRK_FRONTEND_FILES CONFIGURE_DEPENDS ${VRK_FRONTEND_FILES_DIR}/*)

set(VRK_ASSETS_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/embedded/embedded_assets.cpp)
set(VRK_ASSETS_BLOB ${CMAKE_CURRENT_BINARY_DIR}/embedded/embedded_assets.bin)
add_custom_command(
  OUTPUT "${VRK_ASSETS_SOURCE}" "${VRK_ASSETS_BLOB}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/embedded"
  COMMAND vrk_asset_table_gen "${VRK_FRONTEND_FILES_DIR}" "${VRK_ASSETS_SOURCE}" "${VRK_ASSETS_BLOB}"
  DEPENDS vrk_asset_table_gen ${VRK_FRONTEND_FILES}
  COMMENT "Embedding the front end from ${VRK_FRONTEND_FILES_DIR}"
  VERBATIM)
set_source_files_properties("${VRK_ASSETS_SOURCE}" PROPERTIES OBJECT_DEPENDS "${VRK_ASSETS_BLOB}")
target_sources(vrk_app PRIVATE "${VRK_ASSETS_SOURCE}")
target_link_libraries(vrk_app PUBLIC PkgConfig::BROTLI vrk_desktop)
