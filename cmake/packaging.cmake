# The Debian package, made by cpack from the install rules of the component "program" (the
# program, its manual page and the README; no library or header), with the changelog and
# copyright file that Debian asks for (debian_docs.cmake). scripts/package makes it, and the
# Windows zip beside it.
if(WIN32)
  return()
endif()
set(CPACK_PACKAGE_NAME facetor)
set(CPACK_PACKAGE_VENDOR "facetor maintainers")
set(CPACK_PACKAGE_CONTACT "facetor maintainers <maintainers@users.noreply.c-seed-4ca48470.example>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "STL mesh to LDraw model converter")
# Debian wants the lines of the long description within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[facetor converts an STL mesh, ASCII or binary, into an LDraw model file
(.dat), so that CAD models and 3D-print meshes can be used in LDraw
brick-building tools. With --part it writes a finished LDraw part: header,
verified BFC certificate, edge and conditional lines. It streams: a file of
any size converts in a few megabytes of memory.]])
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)
set(CPACK_FACETOR_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
