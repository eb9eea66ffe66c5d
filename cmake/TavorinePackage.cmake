# What a Debian package of the program holds, and the package itself (cpack -G DEB):
# the stripped program in /usr/bin, its menu entry, its icons, the help pages and the
# documents every Debian package carries. Nothing in it touches a user's home.

set(_pkg_dir "${PROJECT_SOURCE_DIR}/packaging")
set(_pkg_out "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS tavorine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${_pkg_dir}/tavorine.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/resources/help/"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tavorine/ajuda FILES_MATCHING PATTERN "*.html")

# The icon in each size of the desktop's theme, made from the program's own at build time.
find_program(TAVORINE_CONVERT convert REQUIRED)
set(_icons)
foreach(size 48 64 128 256)
  set(_icon "${_pkg_out}/icons/${size}x${size}/tavorine.png")
  add_custom_command(
    OUTPUT "${_icon}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_pkg_out}/icons/${size}x${size}"
    COMMAND ${TAVORINE_CONVERT} "${PROJECT_SOURCE_DIR}/resources/icons/tavorine.png"
            -filter Lanczos -resize ${size}x${size} -strip "${_icon}"
    DEPENDS "${PROJECT_SOURCE_DIR}/resources/icons/tavorine.png"
    VERBATIM)
  list(APPEND _icons "${_icon}")
  install(FILES "${_icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The documents: the copyright file and the changelog, compressed as Debian wants it.
configure_file("${_pkg_dir}/changelog.in" "${_pkg_out}/changelog" @ONLY)
add_custom_command(
  OUTPUT "${_pkg_out}/changelog.gz"
  COMMAND gzip -9 -n -c "${_pkg_out}/changelog" > "${_pkg_out}/changelog.gz"
  DEPENDS "${_pkg_out}/changelog"
  VERBATIM)
add_custom_target(tavorine_package_files ALL DEPENDS ${_icons} "${_pkg_out}/changelog.gz")
install(FILES "${_pkg_dir}/copyright" "${_pkg_out}/changelog.gz"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavorine)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavorine)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Tavorine)
set(CPACK_PACKAGE_CONTACT "Tavorine <suporte@tavorine.com.br>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gestão de clínicas e consultórios")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tavorine)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description under the summary (CPack indents each line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Cadastros, horários de atendimento, agenda do dia, prontuários, receitas e\ndocumentos, pagamentos, boletos e arquivos CNAB, relatórios, cópias de\nsegurança e e-mail, numa estação (SQLite) ou em várias com um servidor\nPostgreSQL.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The database driver is a plug-in (no library the program links) and the Qt texts in
# Portuguese come from the translations package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, postgresql-client, hunspell-pt-br")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
