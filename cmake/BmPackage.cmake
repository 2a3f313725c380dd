# The manual page (compressed, as Debian installs manual pages) and the Debian package of the
# installed program: `cpack -G DEB` in the build folder, which scripts/package runs.

# The manual page: docs/bendmark.1, compressed at build time without a time stamp (gzip -n),
# so that two builds of the same source give the same package.
find_program(BM_GZIP gzip REQUIRED)
set(BM_MAN_PAGE ${CMAKE_BINARY_DIR}/share/man/man1/bendmark.1.gz)
add_custom_command(OUTPUT ${BM_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1
    COMMAND ${BM_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/docs/bendmark.1 > ${BM_MAN_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/bendmark.1
    COMMENT "Compressing the manual page")
add_custom_target(bm_man_page ALL DEPENDS ${BM_MAN_PAGE})
install(FILES ${BM_MAN_PAGE} DESTINATION share/man/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bendmark)
set(CPACK_PACKAGE_VERSION 5.0.2)
set(CPACK_PACKAGE_VENDOR Zorvel)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "segmented regression trend analysis of rates, proportions and counts")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Bendmark developers <bendmark@invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary is the description's first line; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Bendmark fits segmented regression lines (straight segments joined at
bendmarks) to values observed over time, chooses the number of bendmarks by
permutation tests or information criteria, and reports annual percent
changes (APC, AAPC) with parametric or empirical-quantile confidence
intervals for every cohort of the data. It computes crude and age-adjusted
rates, fits jump and comparability-ratio models, compares cohorts, and runs
saved sessions from the command line.")
# The dependencies are the Debian packages of the libraries the program and its list library
# link (dpkg-shlibdeps); the list library itself is the package's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/ledgerflow)
# Loaded at run time, so no link names them: the desktop opener for the help book, the picture
# plugins for the SVG icon and TIFF graphs, and the font the help document and windows are set in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, libqt6svg6, qt6-image-formats-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
