# Run by cpack on the staged files before it builds a Debian package, to give the package the
# documents Debian asks of every package: the manual pages compressed, with no name or time
# stamp inside (so that the same sources give the same package), the changelog as
# changelog.gz, and the licence as a machine-readable copyright file.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The README marks the package's documents folder.
file(GLOB_RECURSE readme "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/facetor/README.md")
get_filename_component(docs "${readme}" DIRECTORY)
execute_process(COMMAND gzip -9nc "${CPACK_FACETOR_SOURCE_DIR}/packaging/debian/changelog"
                OUTPUT_FILE "${docs}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)

# The licence as Debian's machine-readable copyright file: its text after the title and
# copyright lines, each line indented, a blank line written as " .".
file(READ "${CPACK_FACETOR_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(holder "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^[^\n]*\n\n[^\n]*\n\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
file(WRITE "${docs}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: facetor

Files: *
Copyright: ${holder}
License: Expat

License: Expat
 ${licence}
")
