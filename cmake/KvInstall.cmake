# The install step (make install, cmake --install): below the prefix,
#   lib/kelvoplayer/            the installation's root: bin/ holds the player
#                               kelvoplayer, the synth packer kvpack, the
#                               uninstaller and the control's host
#                               kelvoctlhost; kelvo/ the resources (the player
#                               finds them in the folder above its own);
#                               install.manifest the record of this install
#   lib/mozilla/plugins/        the browser plug-in libnpkelvo.so
#   share/applications/         the launcher kelvoplayer.desktop
#   share/mime/packages/        the synth type kelvoplayer.xml
#   share/icons/hicolor/48x48/  the icons of the program and of the type
# The manifest lists exactly what the step wrote, each file with its size
# and SHA-256 digest; the uninstaller proves it against the disk and
# removes that and nothing else. The prefix and DESTDIR are checked before
# anything is written (cmake/KvInstallCheck.cmake).
set(KV_INSTALL_WORK ${CMAKE_BINARY_DIR}/install-work)
file(MAKE_DIRECTORY ${KV_INSTALL_WORK})

install(CODE "set(KV_INSTALL_WORK \"${KV_INSTALL_WORK}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/KvInstallManifest.cmake\")
kv_install_manifest_begin()")
install(TARGETS kelvoplayer kvpack uninstaller kelvoctlhost
        RUNTIME DESTINATION lib/kelvoplayer/bin)
install(TARGETS npkelvo LIBRARY DESTINATION lib/mozilla/plugins)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION lib/kelvoplayer/kelvo
        PATTERN CMakeLists.txt EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/install/kelvoplayer.xml
        DESTINATION share/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/install/kelvoplayer.png
        DESTINATION share/icons/hicolor/48x48/apps)
install(FILES ${PROJECT_SOURCE_DIR}/install/kelvoplayer.png
        DESTINATION share/icons/hicolor/48x48/mimetypes
        RENAME application-x-vostr.kelvoplayer.png)
install(CODE "kv_install_launcher()
kv_install_manifest_end()")
