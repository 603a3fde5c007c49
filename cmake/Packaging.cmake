# What `cmake --install` puts in place besides the programs: vesto-table, the manual pages, the
# guard's systemd unit with the unit and helper that keep its console quiet, the unit and script that let
# the logins in only after the guard ended with 0, and the drop-in that holds a login service
# behind them (in place for the gettys and the display manager), and the DRM core loaded early
# for the unit's device rules. The Debian package is built from
# these rules by debian/.
include(GNUInstallDirs)

set(VESTO_SYSTEMD_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/system"
    CACHE PATH "Where the guard's systemd unit is installed")
set(VESTO_INSTALLED_GUARD "${CMAKE_INSTALL_FULL_SBINDIR}/vestogate")
set(VESTO_INSTALLED_MANAGER "${CMAKE_INSTALL_FULL_SBINDIR}/vestoadm")
set(VESTO_CONSOLE_QUIET "${CMAKE_INSTALL_PREFIX}/lib/vesto/console-quiet")
set(VESTO_LET_IN_CHECK "${CMAKE_INSTALL_PREFIX}/lib/vesto/let-in-check")
set(VESTO_PASSWORD_LOADER "${CMAKE_INSTALL_PREFIX}/lib/vesto/load-passwords")
configure_file(${PROJECT_SOURCE_DIR}/dist/systemd/vestogate.service.in
               ${PROJECT_BINARY_DIR}/dist/vestogate.service @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/systemd/vestogate-let-in.service.in
               ${PROJECT_BINARY_DIR}/dist/vestogate-let-in.service @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/systemd/vestogate-quiet.service.in
               ${PROJECT_BINARY_DIR}/dist/vestogate-quiet.service @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/dist/vesto-table.in ${PROJECT_BINARY_DIR}/dist/vesto-table @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/dist/vestogate.service ${PROJECT_BINARY_DIR}/dist/vestogate-let-in.service
              ${PROJECT_BINARY_DIR}/dist/vestogate-quiet.service
        DESTINATION ${VESTO_SYSTEMD_UNIT_DIR})
install(PROGRAMS ${PROJECT_BINARY_DIR}/dist/vesto-table DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/dist/console-quiet ${PROJECT_SOURCE_DIR}/dist/let-in-check
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/vesto)
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/hold-logins.conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/vesto)
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/vestogate-drm.conf
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/modules-load.d RENAME vestogate.conf)
# The login units held by the package itself: its own files, gone with it.
set(VESTO_HELD_LOGIN_UNITS getty@.service serial-getty@.service console-getty.service
    container-getty@.service display-manager.service)
foreach(held IN LISTS VESTO_HELD_LOGIN_UNITS)
  install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/hold-logins.conf
          DESTINATION ${VESTO_SYSTEMD_UNIT_DIR}/${held}.d RENAME vestogate.conf)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/dist/man/vestogate.8 ${PROJECT_SOURCE_DIR}/dist/man/vestoadm.8
              ${PROJECT_SOURCE_DIR}/dist/man/vesto-table.8
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)
