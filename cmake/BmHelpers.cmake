# Helpers that give every subsystem folder the same shape: one static library
# per folder, one test executable per folder labelled with its name.

# bm_library(<name> [DEPENDS targets...] [PRIVATE_DEPENDS targets...])
# Builds every .cpp below the calling folder into the library bm_<name>.
function(bm_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT srcs)
        return()  # a folder whose first sources are still to come
    endif()
    add_library(bm_${name} STATIC ${srcs})
    target_include_directories(bm_${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(bm_${name} PUBLIC ${ARG_DEPENDS} Threads::Threads)
    if(ARG_PRIVATE_DEPENDS)
        target_link_libraries(bm_${name} PRIVATE ${ARG_PRIVATE_DEPENDS})
    endif()
endfunction()

# bm_test_suite(<folder> DEPENDS targets...)
# Builds tests/<folder>/*_test.cpp into <folder>_tests; each test case is
# registered with CTest under the label <folder>. Fixtures are found through
# BM_TEST_DATA_DIR (tests/<folder>/data).
function(bm_test_suite folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${folder}_tests ${srcs})
    target_link_libraries(${folder}_tests PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${folder}_tests PRIVATE
        BM_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${folder}/data")
    gtest_discover_tests(${folder}_tests
        PROPERTIES LABELS ${folder}
        DISCOVERY_TIMEOUT 120)
endfunction()
