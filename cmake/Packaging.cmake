# What `cmake --install` puts in place besides the programs (manual pages, the systemd unit), and
# the Debian package CPack builds from it.
include(GNUInstallDirs)

set(VESTO_INSTALLED_GUARD "${CMAKE_INSTALL_FULL_SBINDIR}/vestogate")
configure_file(${PROJECT_SOURCE_DIR}/dist/systemd/vestogate.service.in
               ${PROJECT_BINARY_DIR}/dist/vestogate.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dist/vestogate.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/dist/man/vestogate.8 ${PROJECT_SOURCE_DIR}/dist/man/vestoadm.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesto)
set(CPACK_PACKAGE_CONTACT "vesto maintainers <vesto@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "start-up password guard and its table manager")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})  # configure with -DCMAKE_INSTALL_PREFIX=/usr
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL, libtermkey and libdrm are loaded with dlopen when a window opens, the first key is typed or
# the console display opens a card, so no NEEDED entry tells dpkg-shlibdeps of them; the functions
# the window display binds are all there from SDL 2.0.12 on; libtermkey and libdrm are asked for
# at the versions the programs are built and tested with.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0 (>= 2.0.12), libtermkey1 (>= 0.22), libdrm2 (>= 2.4.114)")
include(CPack)
