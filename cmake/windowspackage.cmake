# The Windows packages: tunerake_windows_package() makes a zip and an installer around a program.
# Included after windowsresources.cmake, whose icon and version they take.
find_program(MAKENSIS makensis)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(TUNERAKE_WINDOWS_ARCH win64)
else()
    set(TUNERAKE_WINDOWS_ARCH win32)
endif()
# The program's packages: <name>.zip and <name>-setup.exe in the build's packages folder.
set(TUNERAKE_PACKAGES ${PROJECT_BINARY_DIR}/packages)
set(TUNERAKE_PACKAGE_NAME tunerake-${TUNERAKE_DISPLAY_VERSION}-${TUNERAKE_WINDOWS_ARCH})

# The readme in Japanese and English, as Notepad on a Japanese system reads it: UTF-8 with a
# byte-order mark, CR LF.
set(TUNERAKE_README ${PROJECT_BINARY_DIR}/windows/readme.txt)
string(ASCII 239 187 191 bom)
file(READ ${TUNERAKE_WINDOWS_DIR}/readme.txt.in readme)
file(CONFIGURE OUTPUT ${TUNERAKE_README} CONTENT "${bom}${readme}" NEWLINE_STYLE CRLF @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TUNERAKE_WINDOWS_DIR}/readme.txt.in)

# tunerake_windows_package(<target> <program target> <folder> <name> [ALL]): the target <target>
# makes <folder>/<name>.zip, which unpacks into a folder Tunerake holding the program as
# tunerake.exe, the console program, our MP3 library and the readme, and, where NSIS is installed,
# <folder>/<name>-setup.exe, which installs the same files.
function(tunerake_windows_package target program folder name)
    set(zip ${folder}/${name}.zip)
    set(stage ${folder}/${name}.stage)
    set(files ${stage}/Tunerake)
    # Stripped of the symbols and debugging sections the static runtime brings: half the size.
    add_custom_command(OUTPUT ${zip}
        BYPRODUCTS ${files}/tunerake.exe ${files}/tunerake-cli.exe ${files}/vbmp3.dll
                   ${files}/readme.txt
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage} ${zip}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${files}
        COMMAND ${CMAKE_STRIP} -o ${files}/tunerake.exe $<TARGET_FILE:${program}>
        COMMAND ${CMAKE_STRIP} -o ${files}/tunerake-cli.exe $<TARGET_FILE:tunerake-cli>
        COMMAND ${CMAKE_STRIP} -o ${files}/vbmp3.dll $<TARGET_FILE:vbmp3>
        COMMAND ${CMAKE_COMMAND} -E copy ${TUNERAKE_README} ${files}/readme.txt
        COMMAND ${CMAKE_COMMAND} -E chdir ${stage} ${CMAKE_COMMAND} -E tar cf ${zip} --format=zip
                Tunerake
        DEPENDS ${program} tunerake-cli vbmp3 ${TUNERAKE_README} VERBATIM)
    set(outputs ${zip})
    if(MAKENSIS)
        set(setup ${folder}/${name}-setup.exe)
        set(nsi ${TUNERAKE_WINDOWS_DIR}/tunerake.nsi)
        set(uninstall_nsi ${TUNERAKE_WINDOWS_DIR}/uninstall.nsi)
        set(running_nsh ${TUNERAKE_WINDOWS_DIR}/running.nsh)
        set(uninstall ${folder}/${name}.uninstall.exe)
        set(nsis_defines -DARCH=${TUNERAKE_WINDOWS_ARCH} -DVERSION=${TUNERAKE_DISPLAY_VERSION}
                         "-DPUBLISHER=${TUNERAKE_PUBLISHER}" -DVERSION_NUMBERS=${PROJECT_VERSION}.0
                         -DICON=${TUNERAKE_ICO})
        add_custom_command(OUTPUT ${uninstall}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${MAKENSIS} -V2 -WX ${nsis_defines} -DOUTFILE=${uninstall} ${uninstall_nsi}
            DEPENDS ${TUNERAKE_ICO} ${uninstall_nsi} ${running_nsh} VERBATIM)
        add_custom_command(OUTPUT ${setup}
            COMMAND ${MAKENSIS} -V2 -WX ${nsis_defines} -DFILES=${files} -DUNINSTALL=${uninstall}
                    -DOUTFILE=${setup} ${nsi}
            DEPENDS ${zip} ${uninstall} ${TUNERAKE_ICO} ${nsi} ${running_nsh} VERBATIM)
        list(APPEND outputs ${setup})
    endif()
    add_custom_target(${target} ${ARGN} DEPENDS ${outputs})
    add_dependencies(${target} tunerake_ico)
endfunction()
