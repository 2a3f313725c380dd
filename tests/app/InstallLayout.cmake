# Installs the build into a fresh prefix and runs the installed program there: a batch
# without a display, whose debug log names the help document and samples it found.
# Variables: BUILD_DIR, WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(prefix ${WORK_DIR}/prefix)
foreach(f bin/bendmark lib/bendmark/libbm_ledgerflow.so share/bendmark/Bendmark_Help_5.0.pdf
          share/bendmark/help/index.html share/bendmark/help/topics.txt share/bendmark/help/empirical-quantile.html
          share/bendmark/help/cohort-filter.html share/bendmark/samples/Sample.Session.bms
          share/bendmark/samples/Sample.Data.txt share/applications/bendmark.desktop share/mime/packages/bendmark.xml
          share/metainfo/org.zorvel.bendmark.metainfo.xml share/man/man1/bendmark.1.gz)
    if(NOT EXISTS ${prefix}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(WRITE ${WORK_DIR}/home/entry.bms "not a session")
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home/config
                        XDG_DATA_HOME=${WORK_DIR}/home/data XDG_RUNTIME_DIR=${WORK_DIR}/home
                        ${prefix}/bin/bendmark -fesx ${WORK_DIR}/home/entry.bms
                OUTPUT_VARIABLE out TIMEOUT 60 RESULT_VARIABLE rc)
# The entry is no session: status 1, after the start-up lines.
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "the installed program ended with ${rc}:\n${out}")
endif()
foreach(line "  Help document: ${prefix}/share/bendmark/Bendmark_Help_5.0.pdf"
             "  Samples: ${prefix}/share/bendmark/samples")
    string(FIND "${out}" "${line}\n" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing \"${line}\" in:\n${out}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
