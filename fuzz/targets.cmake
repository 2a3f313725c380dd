# The fuzz targets' code as a library, and the seed writer: built by fuzz/ for the
# fuzzers (clang) and by tests/fuzz for the regression tests (every compiler).
if(NOT TARGET bm_fuzz_targets)
    # The workbook targets read through the platform's workbook reader and
    # build their packages with minizip.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BM_FUZZ_MINIZIP REQUIRED IMPORTED_TARGET minizip)
    add_library(bm_fuzz_targets STATIC
        ${PROJECT_SOURCE_DIR}/fuzz/bmFuzzTargets.cpp
        ${PROJECT_SOURCE_DIR}/fuzz/bmFuzzWorkbook.cpp
        ${PROJECT_SOURCE_DIR}/fuzz/bmFuzzSeeds.cpp)
    target_include_directories(bm_fuzz_targets PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(bm_fuzz_targets PUBLIC bm_platform bm_datainput bm_results bm_session bm_foundation
                          ZLIB::ZLIB PkgConfig::BM_FUZZ_MINIZIP)
    add_executable(bm_fuzz_seeds ${PROJECT_SOURCE_DIR}/fuzz/bmFuzzSeedsMain.cpp)
    target_link_libraries(bm_fuzz_seeds PRIVATE bm_fuzz_targets)
endif()
