# Install layout and the Debian package.
#
#   <prefix>/bin/vantrel                      the launcher
#   <prefix>/lib/vantrel/                     the engine and the app library (private, found via RPATH)
#   <prefix>/share/vantrel/assets/            images and audio
#   <prefix>/share/applications, metainfo, icons/hicolor   desktop integration
#
# Tests, benchmarks and the local backend are development tools and are not installed.

set(VANTREL_PRIVATE_LIBDIR lib/vantrel)

install(TARGETS vantrel RUNTIME DESTINATION bin)
install(TARGETS vantrel_engine vantrel_app LIBRARY DESTINATION ${VANTREL_PRIVATE_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION share/vantrel/assets
  PATTERN CMakeLists.txt EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/data/com.vantrelhq.vantrel.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/com.vantrelhq.vantrel.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/icons/ DESTINATION share/icons)

# Debian wants a copyright file and a compressed changelog under /usr/share/doc/<package>.
set(VANTREL_DOC_DIR share/doc/vantrel)
set(VANTREL_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(VANTREL_CHANGELOG_DATE "Tue, 15 Dec 2026 00:00:00 +0000")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${VANTREL_CHANGELOG_GZ}
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${VANTREL_CHANGELOG_GZ}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${VANTREL_DOC_DIR})
set(VANTREL_MANPAGE_GZ ${CMAKE_BINARY_DIR}/packaging/vantrel.1.gz)
add_custom_command(OUTPUT ${VANTREL_MANPAGE_GZ}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/vantrel.1 > ${VANTREL_MANPAGE_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/vantrel.1
  VERBATIM)
install(FILES ${VANTREL_MANPAGE_GZ} DESTINATION share/man/man1)
install(FILES ${VANTREL_CHANGELOG_GZ} DESTINATION ${VANTREL_DOC_DIR})
add_custom_target(vantrel_package_docs ALL DEPENDS ${VANTREL_CHANGELOG_GZ} ${VANTREL_MANPAGE_GZ})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "Vantrel <support@vantrel.app>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personalised audio news, read to you")
# CPack puts the summary on the first line and indents these lines below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Vantrel turns the day's news into short audio briefings shaped around
what you care about: a feed by language, region and favourite topics,
a reader pane, and stories narrated as a radio with intros and a music
bed. This is the desktop client for GTK.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VANTREL_WEBSITE_URL})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The shared libraries the binaries link come from dpkg-shlibdeps; what is loaded at run time
# (GStreamer's decoders and sinks, TLS for libsoup, the fonts and icons the UI draws with) is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bundle/lib)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, glib-networking, fonts-inter, fonts-noto-color-emoji, adwaita-icon-theme, librsvg2-common")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, xdg-desktop-portal-gtk")
include(CPack)
