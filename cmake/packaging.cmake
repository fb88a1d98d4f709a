# The Debian package, made by cpack from the install rules of the component "program" (the
# program, its manual page and the README; no library or header). scripts/package makes it,
# and the Windows zip beside it.
if(WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME facetor)
set(CPACK_PACKAGE_VENDOR "facetor maintainers")
set(CPACK_PACKAGE_CONTACT "facetor maintainers <maintainers@users.noreply.c-seed-4ca48470.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "STL mesh to LDraw model converter")
set(CPACK_PACKAGE_DESCRIPTION
    "facetor converts an STL mesh, ASCII or binary, into an LDraw model file (.dat), so that CAD models and 3D-print meshes can be used in LDraw brick-building tools. Each facet becomes one LDraw triangle line; each solid gets a colour chosen from its name. It streams: a file of any size converts in a few megabytes of memory.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian installs manual pages compressed.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/compress_man_pages.cmake)
include(CPack)
