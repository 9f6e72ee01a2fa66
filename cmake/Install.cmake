# Installs the program like a desktop program:
#
#   <libdir>/hotellock/   the program and what it finds beside itself (the
#                         encoder library, the lock server, cardsim) and the
#                         default Tessaryn.ini and Language/ files
#   <bindir>/hotellock    a relative symbolic link to it; the program resolves
#                         the link, so its own folder is still <libdir>/hotellock
#   <datadir>/applications/hotellock.desktop and the hicolor icons
#
# The pictures of pic/ are not installed: the program draws them into its
# program folder at the first start, wherever that folder is.
include(GNUInstallDirs)

set(HOTELLOCK_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/hotellock)
set(HOTELLOCK_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/resources/desktop)

install(TARGETS hotellock cardsim handheldsim lockserver
        RUNTIME DESTINATION ${HOTELLOCK_PROGRAM_DIR})
install(TARGETS ZurerEdud
        LIBRARY DESTINATION ${HOTELLOCK_PROGRAM_DIR})
# The udev rule that lets the desk user reach the handheld devices.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-hotellock-handheld.rules
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/udev/rules.d)

# Settings and texts the hotel may have changed are installed only where
# missing, as the program itself does at its first start: installing again
# never takes a hotel's settings away. They stay out of install_manifest.txt,
# so removing what it lists leaves them, like the database, in place.
function(hotellock_install_if_missing source destination)
  get_filename_component(name ${source} NAME)
  install(CODE "
    set(folder \"${destination}\")
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    if(EXISTS \"\$ENV{DESTDIR}\${folder}/${name}\")
      message(STATUS \"Kept: \$ENV{DESTDIR}\${folder}/${name}\")
    else()
      set(listed \"\${CMAKE_INSTALL_MANIFEST_FILES}\")
      file(INSTALL \"${source}\" DESTINATION \"\${folder}\")
      set(CMAKE_INSTALL_MANIFEST_FILES \"\${listed}\")
    endif()")
endfunction()

hotellock_install_if_missing(${CMAKE_SOURCE_DIR}/resources/Tessaryn.ini ${HOTELLOCK_PROGRAM_DIR})
foreach(language CHS ENU)
  hotellock_install_if_missing(${CMAKE_SOURCE_DIR}/resources/Language/${language}.ini
                               ${HOTELLOCK_PROGRAM_DIR}/Language)
endforeach()

# The link is made in the build folder and installed as a link.
file(RELATIVE_PATH program_from_bin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/hotellock/hotellock)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ${program_from_bin} ${CMAKE_BINARY_DIR}/install/hotellock SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/install/hotellock DESTINATION ${CMAKE_INSTALL_BINDIR})

# The menu entry names the program by its full path, taken at install time,
# so it starts whether or not <bindir> is on the desktop session's PATH.
if(IS_ABSOLUTE ${CMAKE_INSTALL_BINDIR})
  set(desktop_exec ${CMAKE_INSTALL_BINDIR}/hotellock)
else()
  set(desktop_exec \${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/hotellock)
endif()
install(CODE "
  set(HOTELLOCK_EXEC \"${desktop_exec}\")
  configure_file(\"${HOTELLOCK_DESKTOP_DIR}/hotellock.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/install/hotellock.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install/hotellock.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")")

# The program's own drawing (resources/pictures/HLS.svg), and PNG renderings
# of it for desktops that take no SVG icons (drawn by Qt's SVG reader, as
# the program draws pic/HLS.ICO; draw them again when the drawing changes).
set(icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${CMAKE_SOURCE_DIR}/resources/pictures/HLS.svg
        DESTINATION ${icon_dir}/scalable/apps RENAME hotellock.svg)
foreach(size 48 256)
  install(FILES ${HOTELLOCK_DESKTOP_DIR}/hotellock-${size}.png
          DESTINATION ${icon_dir}/${size}x${size}/apps RENAME hotellock.png)
endforeach()

# Installs into a folder of the build tree and checks what lands there.
add_test(NAME install_layout
         COMMAND ${CMAKE_COMMAND}
                 -D BUILD_DIR=${CMAKE_BINARY_DIR}
                 -D PREFIX=${CMAKE_BINARY_DIR}/install-check
                 -D PROGRAM_DIR=${HOTELLOCK_PROGRAM_DIR}
                 -D BIN_DIR=${CMAKE_INSTALL_BINDIR}
                 -D DATA_DIR=${CMAKE_INSTALL_DATADIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/InstallCheck.cmake)
set_tests_properties(install_layout PROPERTIES TIMEOUT 120)
