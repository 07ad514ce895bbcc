# The release key and the update endpoints are values of the build: the Base64
# form of the release key's minisign public key file, and the update-manifest
# addresses. Without a key the program refuses to check for updates.
set(VRK_UPDATE_KEY "" CACHE STRING "Base64 of the minisign public key file that releases are signed with")
set(VRK_UPDATE_ENDPOINTS "https://vorna.ostrel.ru/updates/latest.json" CACHE STRING
    "Update-manifest addresses, separated by spaces, commas or semicolons")
configure_file(${CMAKE_CURRENT_LIST_DIR}/update_values.hpp.in ${CMAKE_CURRENT_BINARY_DIR}/generated/app/updater/update_values.hpp @ONLY)
target_include_directories(vrk_app PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)

# Release archives are gzip-compressed tar files.
target_link_libraries(vrk_app PRIVATE ZLIB::ZLIB)
