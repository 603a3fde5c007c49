# What `cmake --install` puts in place besides the programs: vesto-table, the manual pages, the
# guard's systemd unit with the helper that keeps its console quiet, and the drop-in that holds a
# login service behind it. The Debian package is built from these rules by debian/.
include(GNUInstallDirs)

set(VESTO_SYSTEMD_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
    CACHE PATH "Where the guard's systemd unit is installed")
set(VESTO_INSTALLED_GUARD "${CMAKE_INSTALL_FULL_SBINDIR}/vestogate")
set(VESTO_INSTALLED_MANAGER "${CMAKE_INSTALL_FULL_SBINDIR}/vestoadm")
set(VESTO_CONSOLE_QUIET "${CMAKE_INSTALL_PREFIX}/lib/vesto/console-quiet")
configure_file(${PROJECT_SOURCE_DIR}/dist/systemd/vestogate.service.in
               ${PROJECT_BINARY_DIR}/dist/vestogate.service @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/vesto-table.in ${PROJECT_BINARY_DIR}/dist/vesto-table @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/dist/vestogate.service DESTINATION ${VESTO_SYSTEMD_UNIT_DIR})
install(PROGRAMS ${PROJECT_BINARY_DIR}/dist/vesto-table DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/dist/console-quiet DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/vesto)
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/hold-logins.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vesto)
install(FILES ${PROJECT_SOURCE_DIR}/dist/man/vestogate.8 ${PROJECT_SOURCE_DIR}/dist/man/vestoadm.8
              ${PROJECT_SOURCE_DIR}/dist/man/vesto-table.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
