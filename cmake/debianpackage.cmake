# The Debian packages (cpack -G DEB, or make package): what `cmake --install` puts in place, under
# /usr, one package per install component, each with the copyright and changelog a Debian package
# carries. Included after the install rules, on Linux only. The build is configured for /usr too
# (make package does), so that the private folder is the multiarch one and the manual pages name
# the folders the packages have.
set(TUNERAKE_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(TUNERAKE_MAINTAINER "The Tunerake developers <tunerake@users.noreply.invalid>")

# Debian's own files go into the packages only: a plain install has no use for them.
find_program(GZIP gzip REQUIRED)
set(debian_files ${PROJECT_BINARY_DIR}/debian)
configure_file(${TUNERAKE_DEBIAN_DIR}/changelog.in ${debian_files}/changelog @ONLY)
# -n: no name or time inside, so the same changelog gives the same bytes.
add_custom_command(OUTPUT ${debian_files}/changelog.gz
    COMMAND ${GZIP} -9 -n -f -k ${debian_files}/changelog
    DEPENDS ${debian_files}/changelog VERBATIM)
add_custom_target(tunerake_debian_changelog ALL DEPENDS ${debian_files}/changelog.gz)
set(debian_docs ${TUNERAKE_DEBIAN_DIR}/copyright ${debian_files}/changelog.gz)
install(FILES ${debian_docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tunerake-cli
        COMPONENT cli EXCLUDE_FROM_ALL)
install(FILES ${debian_docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tunerake
        COMPONENT window EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tunerake)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${TUNERAKE_MAINTAINER})
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one synopsis on both packages.
set(CPACK_DEBIAN_CLI_DESCRIPTION [[
catalogue the MP3 files of a folder tree from the command line
Tunerake walks a folder and everything below it, reads the tag of every MP3
file (ID3v1, ID3v2.2 to 2.4 and APEv2, Japanese text in Shift-JIS included)
and writes the artist, title, file name and comment of each to a
comma-separated catalogue.

This package holds the console program, tunerake-cli, which runs the search
from a terminal, a script or a scheduled task, and the MP3 tag library it
shares with the desktop program. It needs no graphical toolkit.
]])
set(CPACK_DEBIAN_WINDOW_DESCRIPTION [[
catalogue the MP3 files of a folder tree, in a window
Tunerake walks a folder and everything below it, reads the tag of every MP3
file (ID3v1, ID3v2.2 to 2.4 and APEv2, Japanese text in Shift-JIS included)
and writes the artist, title, file name and comment of each to a
comma-separated catalogue.

This package holds the desktop program, tunerake, whose window is in
Japanese, with its menu entry and icons. The console program and the MP3
tag library come in the package tunerake-cli.
]])
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TUNERAKE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Both are built from one source, the one the shared changelog names.
set(CPACK_DEBIAN_CLI_PACKAGE_SOURCE tunerake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

# One package per install component: tunerake-cli_<version>_<arch>.deb and
# tunerake_<version>_<arch>.deb.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME tunerake-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tunerake)
# The window loads the library of tunerake-cli from the folder they share, so it needs that very
# build: "tunerake-cli (= <version>)".
set(CPACK_COMPONENT_WINDOW_DEPENDS cli)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# Depends is what each package's binaries link to, as dpkg-shlibdeps finds it, so Qt lands in the
# window's package only. Our MP3 library lies in the programs' private folder, out of the
# linker's search path; the programs load it by its full path, and its own needs count too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/tunerake)
set(CPACK_STRIP_FILES ON)

include(CPack)
