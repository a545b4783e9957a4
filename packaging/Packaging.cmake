# The Debian package (cpack -G DEB, run by scripts/package): the installed files under /usr, the
# libraries' packages found by dpkg-shlibdeps from what the program links, plus the Qt plugins
# and data it loads at run time.
include(GNUInstallDirs)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vevivedudi)
set(CPACK_PACKAGE_VENDOR Quorvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "image browser and viewer")
set(CPACK_PACKAGE_DESCRIPTION "VevivedUdi lists the images of a folder with their properties, size, type
and date, and shows an image large to zoom, fit, rotate and step through the
folder. It prints, copies to the clipboard, sets the desktop wallpaper, copies,
moves, deletes and converts images, runs a slide show and reads HEIC, AVIF,
JPEG XL and camera raw photos besides the common formats.")
set(CPACK_PACKAGE_CONTACT "VevivedUdi developers <vevivedudi@quorvant.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VEV_DEBIAN_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/vevivedudi/VevivedUdi)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so dpkg-shlibdeps cannot see them: WebP, TGA and TIFF readers, type names.
# Data a linked library reads at run time (the metafile reader's fonts) comes from the build's format list.
get_property(VEV_RUNTIME_PACKAGES GLOBAL PROPERTY VEV_RUNTIME_PACKAGES)
set(VEV_RUNTIME_DEPENDS qt6-image-formats-plugins shared-mime-info ${VEV_RUNTIME_PACKAGES})
list(JOIN VEV_RUNTIME_DEPENDS ", " VEV_RUNTIME_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${VEV_RUNTIME_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme | breeze-icon-theme, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# What Debian asks of every package: its copyright and a compressed changelog.
execute_process(COMMAND date -u -R -d "${VEVIVEDUDI_RELEASE_DATE}" OUTPUT_VARIABLE VEV_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
if(VEV_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    COMMAND ${VEV_GZIP} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog.Debian > ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
  add_custom_target(vev_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vevivedudi)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vevivedudi)
include(CPack)
