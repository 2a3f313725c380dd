# Runs the real program as a batch without a display over a list of a sample session, a
# dictionary, the same session without its data file and a line naming no file: the good
# entries' output and export files (and the dictionary's session file), the prompts of each
# broken one as error lines, no file for them, exit status 1; then the good entries alone:
# exit status 0.
# Variables: BENDMARK, SAMPLES, DICTIONARY (a .dic with its data file beside it), WORK_DIR.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/home ${WORK_DIR}/good ${WORK_DIR}/nodata ${WORK_DIR}/dic)
set(stem dementia_icd10_from_2000)
file(COPY ${SAMPLES}/scotland-mortality-coding-changes/${stem}.bms
          ${SAMPLES}/scotland-mortality-coding-changes/${stem}.txt DESTINATION ${WORK_DIR}/good)
file(COPY ${SAMPLES}/scotland-mortality-coding-changes/${stem}.bms DESTINATION ${WORK_DIR}/nodata)
get_filename_component(dic_folder ${DICTIONARY} DIRECTORY)
get_filename_component(dic_stem ${DICTIONARY} NAME_WE)
file(COPY ${DICTIONARY} ${dic_folder}/${dic_stem}.txt DESTINATION ${WORK_DIR}/dic)
file(WRITE ${WORK_DIR}/list.txt
     "${WORK_DIR}/good/${stem}.bms\n${WORK_DIR}/dic/${dic_stem}.dic\n${WORK_DIR}/nodata/${stem}.bms\n"
     "${WORK_DIR}/nothing-here.bms\n")
file(WRITE ${WORK_DIR}/good-only.txt "${WORK_DIR}/good/${stem}.bms\n${WORK_DIR}/dic/${dic_stem}.dic\n")

function(run_batch list out_var rc_var)
    # The working folder holds the data file of the broken entry's name: a session's data
    # file is never looked for there.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                            HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home/config
                            XDG_DATA_HOME=${WORK_DIR}/home/data XDG_RUNTIME_DIR=${WORK_DIR}/home
                            ${BENDMARK} -fe ${list}
                    WORKING_DIRECTORY ${WORK_DIR}/good
                    OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300 RESULT_VARIABLE rc)
    set(${out_var} "${out}${err}" PARENT_SCOPE)
    set(${rc_var} ${rc} PARENT_SCOPE)
endfunction()

run_batch(${WORK_DIR}/list.txt out rc)
if(NOT rc EQUAL 1)
    message(FATAL_ERROR "the batch with broken entries ended with ${rc}, not 1:\n${out}")
endif()
foreach(f ${stem}.bmo ${stem}.Export.Data.txt ${stem}.Export.Model.Estimates.txt ${stem}.Export.Jump.Model.txt
          ${stem}.Export.APC.txt ${stem}.Export.AAPC.txt ${stem}.Export.Model.Selection.txt)
    if(NOT EXISTS ${WORK_DIR}/good/${f})
        message(FATAL_ERROR "the good entry did not write ${f}:\n${out}")
    endif()
endforeach()
# No final selected model file and no image in a batch.
file(GLOB extra ${WORK_DIR}/good/*Final.Selected* ${WORK_DIR}/good/*.Graph*)
if(extra)
    message(FATAL_ERROR "the batch wrote ${extra}")
endif()
foreach(f ${dic_stem}.bms ${dic_stem}.bmo ${dic_stem}.Export.Data.txt ${dic_stem}.Export.Model.Estimates.txt)
    if(NOT EXISTS ${WORK_DIR}/dic/${f})
        message(FATAL_ERROR "the dictionary entry did not write ${f}:\n${out}")
    endif()
endforeach()
file(GLOB broken ${WORK_DIR}/nodata/*.bmo ${WORK_DIR}/nodata/*.Export.* ${WORK_DIR}/nothing-here*)
if(broken)
    message(FATAL_ERROR "a broken entry left ${broken}")
endif()
# The prompts of the broken entries as the batch's prompter logs them.
foreach(line "  Warning: Data file \"${WORK_DIR}/nodata/${stem}.txt\" does not exist or has been moved."
             "  Select Input Data File: (file dialog cancelled)"
             "  The batch entry did not open: ${WORK_DIR}/nodata/${stem}.bms"
             "  Error: Bendmark was unable to open the file \"${WORK_DIR}/nothing-here.bms\"."
             "  The batch entry did not open: ${WORK_DIR}/nothing-here.bms")
    string(FIND "${out}" "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing \"${line}\" in:\n${out}")
    endif()
endforeach()
# The export's header line and its first data line: tab fields, numeric by-variables,
# 9 decimals, CR LF.
file(READ ${WORK_DIR}/good/${stem}.Export.Data.txt data)
string(FIND "${data}" "\"Cause\"\t\"Sex\"\t\"Year\"\t\"Rate\"\t\"Model\"" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "unexpected Data export:\n${data}")
endif()
string(FIND "${data}" "\n0\t0\t1994.000000000\t14.100000000\t" at)
# CMake reads a line end as "\n" alone: the bytes tell the CR LF.
file(READ ${WORK_DIR}/good/${stem}.Export.Data.txt bytes HEX)
string(FIND "${bytes}" "0d0a3009300931393934" crlf)
if(at EQUAL -1 OR crlf EQUAL -1)
    message(FATAL_ERROR "unexpected first data line in:\n${data}")
endif()

run_batch(${WORK_DIR}/good-only.txt out rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the batch of the good entries ended with ${rc}, not 0:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
