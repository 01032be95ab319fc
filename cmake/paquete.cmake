# Installation and the Debian packages made with `cpack -G DEB` (or the
# `package` target):
#   vexo           the desktop program, vexo-cli, the logic library, launcher,
#                  icons, AppStream metadata and manual pages;
#   vexo-servicio  the reference service, in a package of its own.
#
# The host finds its logic library in data/ beside its own executable, so both
# programs live in a private folder that keeps that layout, and the PATH gets
# relative links to them:
#   /usr/lib/vexo/vexo, /usr/lib/vexo/vexo-cli, /usr/lib/vexo/data/{app.so,icon.png}
#   /usr/bin/vexo -> ../lib/vexo/vexo, /usr/bin/vexo-cli -> ../lib/vexo/vexo-cli

include(GNUInstallDirs)

set(VEXO_DIR_PRIVADO lib/vexo)
set(VEXO_PAQUETE_DIR "${CMAKE_SOURCE_DIR}/packaging")

# vexo-cli finds app.so in data/ beside it once installed, as the host does.
set_target_properties(vexo-cli PROPERTIES INSTALL_RPATH "$ORIGIN/data")

install(TARGETS vexo vexo-cli RUNTIME DESTINATION ${VEXO_DIR_PRIVADO} COMPONENT vexo)
install(TARGETS vexo_app LIBRARY DESTINATION ${VEXO_DIR_PRIVADO}/data COMPONENT vexo NAMELINK_SKIP)
install(FILES ${CMAKE_SOURCE_DIR}/assets/icon.png DESTINATION ${VEXO_DIR_PRIVADO}/data COMPONENT vexo)

foreach(programa vexo vexo-cli)
  set(enlace ${CMAKE_BINARY_DIR}/paquete/bin/${programa})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/paquete/bin)
  file(CREATE_LINK ../lib/vexo/${programa} ${enlace} SYMBOLIC)
  install(FILES ${enlace} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT vexo)
endforeach()

install(FILES ${VEXO_PAQUETE_DIR}/vexo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT vexo)
install(FILES ${VEXO_PAQUETE_DIR}/com.vexo.vexo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT vexo)
install(DIRECTORY ${VEXO_PAQUETE_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT vexo)

# Manual pages, compressed as Debian installs them.
set(VEXO_MANUALES)
foreach(pagina vexo.1 vexo-cli.1)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/paquete/man/${pagina}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/paquete/man
    COMMAND gzip -9n -c ${VEXO_PAQUETE_DIR}/man/${pagina} > ${CMAKE_BINARY_DIR}/paquete/man/${pagina}.gz
    DEPENDS ${VEXO_PAQUETE_DIR}/man/${pagina}
    VERBATIM)
  list(APPEND VEXO_MANUALES ${CMAKE_BINARY_DIR}/paquete/man/${pagina}.gz)
endforeach()
add_custom_target(vexo_manuales ALL DEPENDS ${VEXO_MANUALES})
install(FILES ${VEXO_MANUALES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT vexo)
install(FILES ${VEXO_PAQUETE_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexo COMPONENT vexo)

if(TARGET vexo-servicio)
  install(TARGETS vexo-servicio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT servicio)
  install(FILES ${VEXO_PAQUETE_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vexo-servicio COMPONENT servicio)
endif()

# --- Debian packages ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexo)
set(CPACK_PACKAGE_VENDOR "Vexo")
set(CPACK_PACKAGE_CONTACT "Vexo <soporte@vexo.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL vexo)
if(TARGET vexo-servicio)
  list(APPEND CPACK_COMPONENTS_ALL servicio)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# 1.1.1+8: the version and build number the updater compares.
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}+${VEXO_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link are read from the binaries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_VEXO_PACKAGE_NAME vexo)
# The first line is the summary; CPack indents the lines after it.
set(CPACK_DEBIAN_VEXO_DESCRIPTION "Cliente de escritorio de Vexo
Vexo muestra sus archivos en la nube de Vexo, los suyos, los compartidos
con usted y el almacenamiento de su empresa, y mantiene una carpeta local
subida en segundo plano. Incluye vexo-cli, la misma lógica en la línea de
órdenes.")
# What is loaded at run time and therefore invisible to the library scan: the
# QML modules the screens import, the WebP image plugin for the logo and the
# icon font.
set(CPACK_DEBIAN_VEXO_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtqml-models, qml6-module-qt-labs-platform, qml6-module-qt5compat-graphicaleffects, qt6-image-formats-plugins, fonts-material-design-icons-iconfont")
set(CPACK_DEBIAN_VEXO_PACKAGE_RECOMMENDS "xdg-utils, gnome-keyring | kwalletmanager")

set(CPACK_DEBIAN_SERVICIO_PACKAGE_NAME vexo-servicio)
set(CPACK_DEBIAN_SERVICIO_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICIO_DESCRIPTION "Servicio de referencia de Vexo
Un servidor HTTP local con metadatos en SQLite y archivos en disco que
responde como el servicio de Vexo. Sirve para probar y demostrar el
cliente; no es para usuarios.")

include(CPack)
