# Installs the build into PREFIX and checks what a desktop needs to start the
# program from there, that the installed program starts through its link, and
# that installing again keeps a hotel's changed settings and texts.
# Run by CTest (see Install.cmake) with BUILD_DIR, PREFIX, PROGRAM_DIR,
# BIN_DIR and DATA_DIR set.

# cmake --install rewrites the build's install_manifest.txt: the list of a
# real installation is put back.
function(install_into prefix)
  set(manifest ${BUILD_DIR}/install_manifest.txt)
  if(EXISTS ${manifest})
    file(RENAME ${manifest} ${manifest}.kept)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE ${manifest})
  if(EXISTS ${manifest}.kept)
    file(RENAME ${manifest}.kept ${manifest})
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE ${PREFIX})
install_into(${PREFIX})

set(program_dir ${PREFIX}/${PROGRAM_DIR})
set(link ${PREFIX}/${BIN_DIR}/hotellock)
set(desktop_file ${PREFIX}/${DATA_DIR}/applications/hotellock.desktop)
set(missing)
foreach(file ${link} ${program_dir}/hotellock ${program_dir}/libZurerEdud.so ${program_dir}/cardsim
             ${program_dir}/lockserver ${program_dir}/Tessaryn.ini ${program_dir}/Language/CHS.ini
             ${program_dir}/Language/ENU.ini ${desktop_file}
             ${PREFIX}/${DATA_DIR}/icons/hicolor/scalable/apps/hotellock.svg
             ${PREFIX}/${DATA_DIR}/icons/hicolor/48x48/apps/hotellock.png
             ${PREFIX}/${DATA_DIR}/icons/hicolor/256x256/apps/hotellock.png)
  if(NOT EXISTS ${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "Not installed:\n  ${missing}")
endif()

# A relative link, so the installed tree can be moved or packaged.
if(NOT IS_SYMLINK ${link})
  message(FATAL_ERROR "${link} is not a symbolic link")
endif()
file(READ_SYMLINK ${link} link_text)
if(IS_ABSOLUTE "${link_text}")
  message(FATAL_ERROR "${link} points to an absolute path: ${link_text}")
endif()
file(REAL_PATH ${link} resolved)
file(REAL_PATH ${program_dir}/hotellock expected)
if(NOT resolved STREQUAL expected)
  message(FATAL_ERROR "${link} leads to ${resolved}, not to ${expected}")
endif()

# The menu entry starts the installed program and shows its icon.
file(STRINGS ${desktop_file} exec REGEX "^Exec=")
file(STRINGS ${desktop_file} icon REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=${link}" OR NOT icon STREQUAL "Icon=hotellock")
  message(FATAL_ERROR "${desktop_file}: ${exec} ${icon}; expected Exec=${link} Icon=hotellock")
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop_file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${desktop_file}:\n${output}")
  endif()
else()
  message(STATUS "desktop-file-validate not found: the menu entry is not validated")
endif()

# Started through the link without a screen, the program prepares its
# database in its own folder (where the link leads, never bin/) and stops.
set(runtime ${PREFIX}-runtime)
file(REMOVE_RECURSE ${runtime})
file(MAKE_DIRECTORY ${runtime})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                        --unset=TESSARYN_HOME XDG_RUNTIME_DIR=${runtime} ${link}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
file(REMOVE_RECURSE ${runtime})
if(NOT EXISTS ${program_dir}/DB/lock.db)
  message(FATAL_ERROR "The installed program did not prepare ${program_dir}/DB/lock.db (${result}):\n${output}")
endif()

# Installing again keeps what the hotel changed.
file(APPEND ${program_dir}/Tessaryn.ini "\n[Check]\nKept=1\n")
file(APPEND ${program_dir}/Language/ENU.ini "\n[Check]\nKept=1\n")
install_into(${PREFIX})
foreach(file ${program_dir}/Tessaryn.ini ${program_dir}/Language/ENU.ini)
  file(STRINGS ${file} kept REGEX "^Kept=1$")
  if(NOT kept)
    message(FATAL_ERROR "Installing again replaced the changed ${file}")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
