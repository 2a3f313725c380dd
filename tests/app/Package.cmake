# Builds the Debian package from the build's install rules, unpacks it into a scratch root and
# checks what a user gets: the program with its private library in its own folder and a run
# path to it, the help book (a page for every help topic), the help document, the manual page,
# the desktop entry, file types, icon and AppStream metainfo (validated where Debian's tools are
# installed), dependencies named from Debian packages; then runs the unpacked program without a
# display on every bundled sample session. Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home/config ${WORK_DIR}/home/data ${WORK_DIR}/home/runtime ${WORK_DIR}/run)
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs ${WORK_DIR}/out/bendmark_*.deb)
if(NOT rc EQUAL 0 OR NOT debs)
    message(FATAL_ERROR "cpack failed (${rc}):\n${out}")
endif()
list(GET debs 0 deb)
set(root ${WORK_DIR}/root)
execute_process(COMMAND dpkg-deb -x ${deb} ${root} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -x ${deb} failed: ${rc}")
endif()

# The control fields: Debian package names, never the private library.
execute_process(COMMAND dpkg-deb -f ${deb} Package Version Depends Section OUTPUT_VARIABLE control)
foreach(field "Package: bendmark" "Version: 5.0.2" "libqt6widgets6" "libqt6gui6" "libxlsxwriter4" "Section: science")
    string(FIND "${control}" "${field}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the package's control lacks \"${field}\":\n${control}")
    endif()
endforeach()
string(FIND "${control}" "ledgerflow" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "the private library is named as a dependency:\n${control}")
endif()

set(usr ${root}/usr)
set(data ${usr}/share/bendmark)
foreach(f bin/bendmark lib/bendmark/libbm_ledgerflow.so share/man/man1/bendmark.1.gz
          share/applications/bendmark.desktop share/mime/packages/bendmark.xml
          share/icons/hicolor/scalable/apps/bendmark.svg share/metainfo/org.zorvel.bendmark.metainfo.xml
          share/bendmark/Bendmark_Help_5.0.pdf share/bendmark/help/index.html share/bendmark/help/topics.txt
          share/bendmark/stdpops/US_Std_Population_2000_19AG.txt)
    if(NOT EXISTS ${usr}/${f})
        message(FATAL_ERROR "not in the package: /usr/${f}")
    endif()
endforeach()
# Nothing loose among the system's libraries.
file(GLOB loose LIST_DIRECTORIES false ${usr}/lib/*)
if(loose)
    message(FATAL_ERROR "files directly in /usr/lib: ${loose}")
endif()
# Every page the topic map names.
file(STRINGS ${SOURCE_DIR}/docs/help/topics.txt lines REGEX "^[0-9]+ [a-z0-9][a-z0-9-]*$")
list(LENGTH lines topics)
if(topics LESS 60)
    message(FATAL_ERROR "the topic map names pages for ${topics} topics only")
endif()
foreach(line ${lines})
    string(REGEX REPLACE "^[0-9]+ " "" page "${line}")
    if(NOT EXISTS ${data}/help/${page}.html)
        message(FATAL_ERROR "the package lacks the help page ${page}.html (${line})")
    endif()
endforeach()
# The program finds its library through its run path, wherever the root lies.
find_program(READELF readelf)
if(READELF)
    execute_process(COMMAND ${READELF} -d ${usr}/bin/bendmark OUTPUT_VARIABLE dynamic)
    string(FIND "${dynamic}" "[$ORIGIN/../lib/bendmark]" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "bin/bendmark has no run path to its library:\n${dynamic}")
    endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
    execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --pedantic ${usr}/share/metainfo/org.zorvel.bendmark.metainfo.xml
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "appstreamcli validate failed:\n${out}")
    endif()
endif()
find_program(DESKTOP_VALIDATE desktop-file-validate)
if(DESKTOP_VALIDATE)
    execute_process(COMMAND ${DESKTOP_VALIDATE} ${usr}/share/applications/bendmark.desktop
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "desktop-file-validate failed:\n${out}")
    endif()
endif()
find_program(MAN man)
if(MAN)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${MAN} --warnings -l ${usr}/share/man/man1/bendmark.1.gz
                    RESULT_VARIABLE rc OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
    string(FIND "${page}" "EXIT STATUS" at)
    if(NOT rc EQUAL 0 OR at EQUAL -1 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "man -l of the manual page (${rc}):\n${warnings}\n${page}")
    endif()
endif()

# The unpacked program on every bundled sample session, as a batch without a display.
file(COPY ${data}/samples/ DESTINATION ${WORK_DIR}/run)
file(GLOB_RECURSE sessions ${WORK_DIR}/run/*.bms)
list(SORT sessions)
string(REPLACE ";" "\n" list "${sessions}")
file(WRITE ${WORK_DIR}/run/sessions.txt "${list}\n")
set(home ${WORK_DIR}/home)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        HOME=${home} XDG_CONFIG_HOME=${home}/config XDG_DATA_HOME=${home}/data XDG_RUNTIME_DIR=${home}/runtime
                        ${usr}/bin/bendmark -fe ${WORK_DIR}/run/sessions.txt
                OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 900 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the packaged program ended with ${rc} on the samples:\n${out}")
endif()
foreach(session ${sessions})
    string(REGEX REPLACE "\\.bms$" "" stem "${session}")
    foreach(f ${stem}.bmo ${stem}.Export.Data.txt ${stem}.Export.APC.txt)
        if(NOT EXISTS ${f})
            message(FATAL_ERROR "the packaged program did not write ${f}:\n${out}")
        endif()
    endforeach()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
