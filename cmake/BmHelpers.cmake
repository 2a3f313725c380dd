# Helpers that give every subsystem folder the same shape: one static library
# per folder, one test executable per folder labelled with its name.
#
# Names derive from the folder's path below the project: "ui/session" gives
# the library bm_ui_session, the test executable ui_session_tests, the label
# ui_session and the test folder tests/ui_session.

# bm_folder_id(<out> <path>): "ui/session" -> "ui_session".
function(bm_folder_id out path)
    string(REPLACE "/" "_" id "${path}")
    set(${out} "${id}" PARENT_SCOPE)
endfunction()

# bm_library([QT] [SHARED] [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# Builds the calling folder's own .cpp files and those of its detail/ folder
# (never other subfolders: ui/ holds ui/session, ui/output, ...) into the
# library named after the folder. QT switches on moc, uic and rcc for this
# target only; the engine folders never get it.
function(bm_library)
    cmake_parse_arguments(ARG "QT;SHARED" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    bm_folder_id(id "${rel}")
    set(name bm_${id})
    file(GLOB srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cpp)
    if(ARG_QT)
        file(GLOB qtsrcs CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.h
            ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
            ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
        list(APPEND srcs ${qtsrcs})
    endif()
    if(NOT srcs)
        return()  # a folder whose first sources are still to come
    endif()
    if(ARG_SHARED)
        add_library(${name} SHARED ${srcs})
    else()
        add_library(${name} STATIC ${srcs})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)
    if(ARG_PRIVATE_DEPENDS)
        target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPENDS})
    endif()
    if(ARG_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
endfunction()

# bm_test_suite(<folder path> [QT] DEPENDS targets...)
# Builds tests/<id>/*.cpp into <id>_tests; each test case is registered with
# CTest under the label <id>. Fixtures are found through BM_TEST_DATA_DIR
# (tests/<id>/data). Suites with QT run on Qt's offscreen platform.
function(bm_test_suite folder)
    cmake_parse_arguments(ARG "QT" "" "DEPENDS" ${ARGN})
    bm_folder_id(id "${folder}")
    set(dir ${PROJECT_SOURCE_DIR}/tests/${id})
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    if(ARG_QT)
        file(GLOB qtsrcs CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.qrc)
        list(APPEND srcs ${qtsrcs})
    endif()
    add_executable(${id}_tests ${srcs})
    target_link_libraries(${id}_tests PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${id}_tests PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${id}_tests PRIVATE
        BM_TEST_DATA_DIR="${dir}/data"
        BM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(props LABELS ${id})
    # The tests' own temporary files (testing::TempDir()) go to a folder of this build tree, so
    # that suites of two builds run side by side never write each other's fixed file names.
    set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${id})
    file(MAKE_DIRECTORY ${tmp})
    if(ARG_QT)
        set_target_properties(${id}_tests PROPERTIES AUTOMOC ON AUTORCC ON)
        # Each test runs with the offscreen platform, the C.UTF-8 locale and a home of the
        # suite's own in the build tree, so that no test reads or writes the user's real
        # settings file, recent files or documents folder. The variables are set by a
        # launcher: a list given as the tests' ENVIRONMENT property would keep only its
        # first entry once the tests are discovered.
        set(home ${CMAKE_BINARY_DIR}/test-home/${id})
        file(MAKE_DIRECTORY ${home}/config ${home}/Documents)
        set_target_properties(${id}_tests PROPERTIES CROSSCOMPILING_EMULATOR
            "${CMAKE_COMMAND};-E;env;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;HOME=${home};XDG_CONFIG_HOME=${home}/config;TEST_TMPDIR=${tmp}")
    else()
        set_target_properties(${id}_tests PROPERTIES CROSSCOMPILING_EMULATOR
            "${CMAKE_COMMAND};-E;env;TEST_TMPDIR=${tmp}")
    endif()
    gtest_discover_tests(${id}_tests
        PROPERTIES ${props}
        DISCOVERY_TIMEOUT 120)
endfunction()

# bm_test_on_german_desktop(<folder> <gtest filter>)
# Runs the suite's tests matching the filter once more as a German desktop starts the program
# (LC_ALL and LANG de_DE.UTF-8: a decimal comma), under the label of the folder.
function(bm_test_on_german_desktop folder filter)
    bm_folder_id(id "${folder}")
    if(NOT TARGET ${id}_tests)
        return()
    endif()
    set(home ${CMAKE_BINARY_DIR}/test-home/${id}-de)
    file(MAKE_DIRECTORY ${home}/config ${home}/Documents)
    add_test(NAME ${id}.GermanDesktop
             COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8
                     HOME=${home} XDG_CONFIG_HOME=${home}/config TEST_TMPDIR=${CMAKE_BINARY_DIR}/test-tmp/${id}
                     $<TARGET_FILE:${id}_tests> --gtest_filter=${filter})
    set_tests_properties(${id}.GermanDesktop PROPERTIES LABELS ${id})
endfunction()
