# The Debian package (cpack -G DEB, or make package): what `cmake --install` puts in place, under
# /usr, with the copyright and changelog a Debian package carries. Included after the install
# rules, on Linux only. The build is configured for /usr too (make package does), so that the
# private folder is the multiarch one and the manual page names the folders the package has.
set(TUNERAKE_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(TUNERAKE_MAINTAINER "The Tunerake developers <tunerake@users.noreply.invalid>")

# Debian's own files go into the package only: a plain install has no use for them.
find_program(GZIP gzip REQUIRED)
set(debian_files ${PROJECT_BINARY_DIR}/debian)
configure_file(${TUNERAKE_DEBIAN_DIR}/changelog.in ${debian_files}/changelog @ONLY)
# -n: no name or time inside, so the same changelog gives the same bytes.
add_custom_command(OUTPUT ${debian_files}/changelog.gz
    COMMAND ${GZIP} -9 -n -f -k ${debian_files}/changelog
    DEPENDS ${debian_files}/changelog VERBATIM)
add_custom_target(tunerake_debian_changelog ALL DEPENDS ${debian_files}/changelog.gz)
install(FILES ${TUNERAKE_DEBIAN_DIR}/copyright ${debian_files}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tunerake COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunerake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${TUNERAKE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue the MP3 files of a folder tree in a CSV file")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Tunerake walks a folder and everything below it, reads the tag of every MP3
file (ID3v1, ID3v2.2 to 2.4 and APEv2, Japanese text in Shift-JIS included)
and writes the artist, title, file name and comment of each to a
comma-separated catalogue.

The package holds the desktop program, tunerake, whose window is in
Japanese, and the console program, tunerake-cli, which runs the same search
from a terminal, a script or a scheduled task.
]])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TUNERAKE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# The program (the install rules' default component) and Debian's files in one package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)

# Depends is what the binaries link to, as dpkg-shlibdeps finds it. Our MP3 library lies in the
# programs' private folder, out of the linker's search path; the programs load it by its full
# path, and its own needs count too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/tunerake)
set(CPACK_STRIP_FILES ON)

include(CPack)
