# `cmake --install <build> --prefix P` lays the staged program out under P:
#   P/lib/zelvio/{bin,skin,data}   the stage as it is, so the program finds its
#                                  libraries, plug-ins, skins and data beside it
#   P/share/applications/<id>.desktop              the application-menu entry
#   P/share/icons/hicolor/64x64/apps/<id>.png      the window icon
set(ZL_DESKTOP_ID "com.ikavo.Zelvio")
set(ZL_INSTALL_PROGRAM_DIR "lib/zelvio")
# GTK names a window's class after the program.
set(ZL_MAIN_WINDOW_CLASS "KVUploader")
# The entry's name is the window name of the installation settings.
file(STRINGS "${CMAKE_SOURCE_DIR}/data/server.ini.in" window_name_line REGEX "^window_name=")
string(REPLACE "window_name=" "" ZL_WINDOW_NAME "${window_name_line}")
# The size of skin/ZLMain/Misc/app_icon.png.
set(ZL_ICON_SIZE 64)

install(DIRECTORY "${ZL_STAGE_DIR}/" DESTINATION "${ZL_INSTALL_PROGRAM_DIR}"
  USE_SOURCE_PERMISSIONS
  # A developer's tool, not part of the program.
  PATTERN "skin-shot" EXCLUDE)
install(FILES "${CMAKE_SOURCE_DIR}/skin/ZLMain/Misc/app_icon.png"
  DESTINATION "share/icons/hicolor/${ZL_ICON_SIZE}x${ZL_ICON_SIZE}/apps"
  RENAME "${ZL_DESKTOP_ID}.png")
# Exec names the program under the prefix given at install time.
install(CODE "
  set(ZL_DESKTOP_ID \"${ZL_DESKTOP_ID}\")
  set(ZL_WINDOW_NAME \"${ZL_WINDOW_NAME}\")
  set(ZL_MAIN_WINDOW_CLASS \"${ZL_MAIN_WINDOW_CLASS}\")
  set(ZL_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${ZL_INSTALL_PROGRAM_DIR}/bin/KVUploader\")
  set(ZL_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/data/desktop-entry.in\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")")
