# Run by the install step (cmake --install, make install): notes which
# folders of the layout exist before anything is copied, and at the end
# writes the manifest the uninstaller reads, <root>/install.manifest, which
# lists exactly what this install step wrote: the folders it made, every
# file it installed and the manifest itself, with the root and the prefix.
# Paths are written as installed, without DESTDIR.

# The folders outside the root that the layout may need and that the step
# records as its own when it makes them (the prefix's own "lib" and "share"
# are never the installation's).
set(_kv_layout_folders
  lib/mozilla lib/mozilla/plugins
  share/applications share/mime share/mime/packages
  share/icons share/icons/hicolor share/icons/hicolor/48x48
  share/icons/hicolor/48x48/apps share/icons/hicolor/48x48/mimetypes)

macro(kv_install_manifest_begin)
  set(_kv_prefix "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/+$" "" _kv_prefix "${_kv_prefix}")
  set(_kv_root "${_kv_prefix}/lib/kelvoplayer")
  set(_kv_made_before)
  set(_kv_missing)
  foreach(_f ${_kv_layout_folders})
    if(NOT IS_DIRECTORY "$ENV{DESTDIR}${_kv_prefix}/${_f}")
      list(APPEND _kv_missing "${_kv_prefix}/${_f}")
    endif()
  endforeach()
  # A new install over an earlier one keeps the earlier one's record of
  # the shared folders it made.
  set(_kv_old "$ENV{DESTDIR}${_kv_root}/install.manifest")
  if(EXISTS "${_kv_old}")
    file(STRINGS "${_kv_old}" _kv_old_lines REGEX "^Folder\t")
    foreach(_l ${_kv_old_lines})
      string(REGEX REPLACE "^Folder\t([^\t]*).*" "\\1" _p "${_l}")
      string(FIND "${_p}/" "${_kv_root}/" _at)
      if(NOT _at EQUAL 0 AND NOT _p STREQUAL _kv_root)
        list(APPEND _kv_made_before "${_p}")
      endif()
    endforeach()
  endif()
endmacro()

# The launcher, with the path of the installed player.
macro(kv_install_launcher)
  set(_kv_exec "${_kv_root}/bin/kelvoplayer")
  foreach(_c "\\" "\"" "`" "$")
    string(REPLACE "${_c}" "\\${_c}" _kv_exec "${_kv_exec}")
  endforeach()
  string(REPLACE "\\" "\\\\" _kv_exec "${_kv_exec}")
  string(REPLACE "%" "%%" _kv_exec "${_kv_exec}")
  set(_kv_desktop "${KV_INSTALL_WORK}/kelvoplayer.desktop")
  file(WRITE "${_kv_desktop}"
"[Desktop Entry]
Type=Application
Version=1.0
Name=KelvoPlayer 015
Comment=Plays Kelvo synths
Exec=\"${_kv_exec}\" %f
Icon=kelvoplayer
MimeType=application/x-vostr.kelvoplayer;
Categories=AudioVideo;Player;
Terminal=false
")
  file(INSTALL DESTINATION "${_kv_prefix}/share/applications" TYPE FILE
       FILES "${_kv_desktop}")
endmacro()

macro(kv_install_manifest_end)
  set(_kv_files)
  foreach(_f ${CMAKE_INSTALL_MANIFEST_FILES})
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
      string(FIND "${_f}" "$ENV{DESTDIR}" _at)
      if(_at EQUAL 0)
        string(LENGTH "$ENV{DESTDIR}" _n)
        string(SUBSTRING "${_f}" ${_n} -1 _f)
      endif()
    endif()
    list(APPEND _kv_files "${_f}")
  endforeach()
  set(_kv_manifest "${_kv_root}/install.manifest")
  list(APPEND _kv_files "${_kv_manifest}")
  list(REMOVE_DUPLICATES _kv_files)
  list(SORT _kv_files)
  # The folders: the root and every folder in it, and the shared folders
  # of the layout that did not exist before.
  set(_kv_folders "${_kv_root}")
  foreach(_f ${_kv_files})
    get_filename_component(_d "${_f}" DIRECTORY)
    while(NOT _d STREQUAL _kv_prefix AND NOT _d STREQUAL "/" AND NOT _d STREQUAL "")
      string(FIND "${_d}/" "${_kv_root}/" _at)
      list(FIND _kv_missing "${_d}" _missing)
      if(_at EQUAL 0 OR NOT _missing EQUAL -1)
        list(APPEND _kv_folders "${_d}")
      endif()
      get_filename_component(_d "${_d}" DIRECTORY)
    endwhile()
  endforeach()
  list(APPEND _kv_folders ${_kv_made_before})
  list(REMOVE_DUPLICATES _kv_folders)
  list(SORT _kv_folders)
  set(_kv_text "# kelvo install manifest: kind, name, values\n")
  string(APPEND _kv_text "Root\t${_kv_root}\troot\n")
  string(APPEND _kv_text "Prefix\t${_kv_prefix}\tprefix\n")
  foreach(_d ${_kv_folders})
    string(APPEND _kv_text "Folder\t${_d}\tprogram\n")
  endforeach()
  foreach(_f ${_kv_files})
    if(_f MATCHES "/share/applications/")
      set(_what launcher)
    elseif(_f MATCHES "/share/mime/")
      set(_what filetype)
    elseif(_f MATCHES "/share/icons/")
      set(_what icon)
    elseif(_f MATCHES "/lib/mozilla/plugins/")
      set(_what plugin)
    elseif(_f STREQUAL _kv_manifest)
      set(_what manifest)
    else()
      set(_what program)
    endif()
    string(APPEND _kv_text "File\t${_f}\t${_what}\n")
  endforeach()
  message(STATUS "Installing: $ENV{DESTDIR}${_kv_manifest}")
  file(WRITE "$ENV{DESTDIR}${_kv_manifest}" "${_kv_text}")
  # Installed straight into the system: the desktop's caches learn of the
  # new type and launcher (a staged install leaves that to its package).
  if("$ENV{DESTDIR}" STREQUAL "")
    find_program(_kv_umd update-mime-database)
    find_program(_kv_udd update-desktop-database)
    if(_kv_umd)
      execute_process(COMMAND ${_kv_umd} "${_kv_prefix}/share/mime"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(_kv_udd)
      execute_process(COMMAND ${_kv_udd} "${_kv_prefix}/share/applications"
                      OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
endmacro()
