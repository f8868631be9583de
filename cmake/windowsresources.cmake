# The Windows program's resources: its icon, rendered from resources/tunerake.svg, its manifest and
# its version. tunerake_windows_resources(<target>) adds them to an executable.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The version as people read it (0.01 is 0.0.1), and as Windows numbers it.
set(TUNERAKE_DISPLAY_VERSION
    "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
set(TUNERAKE_VERSION_COMMAS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")

# Who makes it, as the version resources and the uninstall entry name them.
set(TUNERAKE_PUBLISHER "The Tunerake developers")

set(TUNERAKE_WINDOWS_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)
set(TUNERAKE_ICO ${PROJECT_BINARY_DIR}/windows/tunerake.ico)
set(TUNERAKE_MANIFEST ${TUNERAKE_WINDOWS_DIR}/tunerake.manifest)

set(icon_svg ${PROJECT_SOURCE_DIR}/resources/tunerake.svg)
set(icon_pngs)
foreach(size 16 24 32 48 256)
    set(png ${PROJECT_BINARY_DIR}/windows/tunerake-${size}.png)
    add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/windows
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
        DEPENDS ${icon_svg} VERBATIM)
    list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${TUNERAKE_ICO}
    COMMAND Python3::Interpreter ${TUNERAKE_WINDOWS_DIR}/makeico.py ${TUNERAKE_ICO} ${icon_pngs}
    DEPENDS ${icon_pngs} ${TUNERAKE_WINDOWS_DIR}/makeico.py VERBATIM)
add_custom_target(tunerake_ico DEPENDS ${TUNERAKE_ICO})

# Each program's file names its own executable and says what it is.
foreach(program tunerake tunerake-cli)
    set(TUNERAKE_PROGRAM ${program})
    if(program STREQUAL tunerake-cli)
        set(TUNERAKE_DESCRIPTION "Tunerake (console)")
    else()
        set(TUNERAKE_DESCRIPTION "Tunerake")
    endif()
    configure_file(${TUNERAKE_WINDOWS_DIR}/tunerake.rc.in
                   ${PROJECT_BINARY_DIR}/windows/${program}.rc @ONLY)
endforeach()
configure_file(${TUNERAKE_WINDOWS_DIR}/vbmp3.rc.in ${PROJECT_BINARY_DIR}/windows/vbmp3.rc @ONLY)

# tunerake_windows_resources(<target> [<program>]): the resources of <program> (tunerake or
# tunerake-cli; tunerake by default) in <target>.
function(tunerake_windows_resources target)
    set(program tunerake)
    if(ARGC GREATER 1)
        set(program ${ARGV1})
    endif()
    set(rc ${PROJECT_BINARY_DIR}/windows/${program}.rc)
    # windres's inputs are not scanned for what they include.
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${TUNERAKE_ICO} ${TUNERAKE_MANIFEST})
    target_sources(${target} PRIVATE ${rc})
    add_dependencies(${target} tunerake_ico)
endfunction()
