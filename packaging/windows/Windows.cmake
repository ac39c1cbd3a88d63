# What the Windows installer holds, and the installer itself (CPack's NSIS
# generator, a 64-bit installer). Everything lands in one folder: the
# programs, Qt's DLLs beside them, its plugins and Russian catalogue below,
# the MinGW runtime, the schema and the icon.

install(TARGETS kavel kavelctl RUNTIME DESTINATION .)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/settings.schema.json ${KAVEL_ICO} DESTINATION .)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/qt.conf DESTINATION .)

# The DLLs the programs load, gathered stripped into deploy/ (also the
# folder the tests under Wine take their DLLs from).
set(KAVEL_DEPLOY_DIR ${CMAKE_BINARY_DIR}/deploy)
set(_qt ${QT6_INSTALL_PREFIX})
set(_deploy_files
  "${_qt}/bin/Qt6Core.dll|."
  "${_qt}/bin/Qt6Gui.dll|."
  "${_qt}/bin/Qt6Widgets.dll|."
  "${_qt}/bin/Qt6PrintSupport.dll|."
  "${_qt}/bin/Qt6Sql.dll|."
  "${_qt}/plugins/platforms/qwindows.dll|plugins/platforms"
  "${_qt}/plugins/styles/qwindowsvistastyle.dll|plugins/styles"
  # The archive's SQLite driver.
  "${_qt}/plugins/sqldrivers/qsqlite.dll|plugins/sqldrivers")
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
                  OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "The compiler's ${_dll} was not found (${_path})")
  endif()
  list(APPEND _deploy_files "${_path}|.")
endforeach()
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "No strip for the Windows DLLs: set CMAKE_STRIP")
endif()
set(_deployed)
foreach(_entry IN LISTS _deploy_files)
  string(REPLACE "|" ";" _entry "${_entry}")
  list(GET _entry 0 _from)
  list(GET _entry 1 _dir)
  get_filename_component(_name ${_from} NAME)
  set(_to ${KAVEL_DEPLOY_DIR}/${_dir}/${_name})
  add_custom_command(OUTPUT ${_to}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${KAVEL_DEPLOY_DIR}/${_dir}
                     COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${_to} ${_from}
                     DEPENDS ${_from} VERBATIM)
  list(APPEND _deployed ${_to})
endforeach()
# Qt's own words for its dialogs and buttons, in Russian.
find_file(KAVEL_QTBASE_RU qtbase_ru.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_custom_command(OUTPUT ${KAVEL_DEPLOY_DIR}/translations/qtbase_ru.qm
                   COMMAND ${CMAKE_COMMAND} -E copy ${KAVEL_QTBASE_RU}
                           ${KAVEL_DEPLOY_DIR}/translations/qtbase_ru.qm
                   DEPENDS ${KAVEL_QTBASE_RU} VERBATIM)
list(APPEND _deployed ${KAVEL_DEPLOY_DIR}/translations/qtbase_ru.qm)
add_custom_target(kavel_deploy ALL DEPENDS ${_deployed})
install(DIRECTORY ${KAVEL_DEPLOY_DIR}/ DESTINATION .)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Kavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kavel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kavel: configurator for a GSM security controller")
set(CPACK_PACKAGE_FILE_NAME "Kavel-${PROJECT_VERSION}-win64-setup")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Kavel)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Kavel)
# The terms of packaging/copyright, as plain text in the installer's language.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/windows/license.txt)
# The Start-menu entry, in the language of the window.
set(CPACK_PACKAGE_EXECUTABLES "kavel;Kavel — настройка охранного контроллера")
set(CPACK_NSIS_PACKAGE_NAME Kavel)
set(CPACK_NSIS_DISPLAY_NAME "Kavel ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MUI_ICON ${KAVEL_ICO})
set(CPACK_NSIS_MUI_UNIICON ${KAVEL_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME kavel.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# Debian's makensis makes a 32-bit installer unless told otherwise; a
# 64-bit one installs the 64-bit programs into the 64-bit Program Files.
set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
set(CPACK_STRIP_FILES ON)
include(CPack)
