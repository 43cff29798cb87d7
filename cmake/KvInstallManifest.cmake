# Run by the install step (cmake --install, make install): checks where the
# install goes, notes which folders of the layout exist before anything is
# copied, and at the end writes the manifest the uninstaller reads,
# <root>/install.manifest. It lists exactly what this install step wrote,
# with what the uninstaller needs to prove each record before it removes
# anything (tab-separated fields; readers of the first three fields, kind,
# path and what it is, read it still):
#   Form    2       form
#   Root    <root>  root
#   Prefix  <prefix> prefix
#   Folder  <path>  <what>  made | before   (made by this install, or there
#                                            before it: then it is left)
#   File    <path>  <what>  <size>  <sha256>
#   File    <root>/install.manifest  manifest   (the manifest itself)
#   Cache   <prefix>/share/mime  mime  made | before
#   Cache   <prefix>/share/applications  launchers  made | before
# Paths are written as installed, without DESTDIR. A folder is "made" when
# it was not there before (the prefix's lib and share, the user's own data
# folders of a per-user prefix included): the uninstaller removes it when
# it is empty again. The files the desktop's database tools generate are
# not recorded one by one: a Cache record names each database the step
# refreshed, "made" when the folder held none before, so that the
# uninstaller removes a database the install made once no package of it
# remains, and refreshes one that was there before.

include("${CMAKE_CURRENT_LIST_DIR}/KvInstallCheck.cmake")

# The folders outside the root that the layout may need, and of those the
# folders the desktop's databases live in.
set(_kv_layout_folders
  lib/mozilla lib/mozilla/plugins
  share/applications share/mime share/mime/packages
  share/icons share/icons/hicolor share/icons/hicolor/48x48
  share/icons/hicolor/48x48/apps share/icons/hicolor/48x48/mimetypes)
set(_kv_desktop_folders
  share/applications share/mime share/mime/packages
  share/icons share/icons/hicolor share/icons/hicolor/48x48
  share/icons/hicolor/48x48/apps share/icons/hicolor/48x48/mimetypes)
# The prefix's own folders that hold them, made when missing.
set(_kv_prefix_folders lib share)
# What tells that a database is there: update-mime-database's tables, the
# launchers' cache of update-desktop-database.
set(_kv_mime_tables mime.cache globs2 globs types magic aliases subclasses)

macro(kv_install_manifest_begin)
  kv_install_check_path(PREFIX "${CMAKE_INSTALL_PREFIX}")
  kv_install_check_path(DESTDIR "$ENV{DESTDIR}")
  set(_kv_prefix "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/+$" "" _kv_prefix "${_kv_prefix}")
  set(_kv_root "${_kv_prefix}/lib/kelvoplayer")
  set(_kv_stage "$ENV{DESTDIR}")

  # The refreshed databases (installed straight into the system, with the
  # tools at hand).
  unset(_kv_refresh_mime)
  unset(_kv_refresh_apps)
  if(_kv_stage STREQUAL "")
    find_program(_kv_refresh_mime update-mime-database)
    find_program(_kv_refresh_apps update-desktop-database)
  endif()

  # The databases the step refreshes that are there before it.
  set(_kv_caches_before)
  if(_kv_refresh_mime)
    foreach(_t ${_kv_mime_tables})
      if(EXISTS "${_kv_prefix}/share/mime/${_t}")
        list(APPEND _kv_caches_before "${_kv_prefix}/share/mime")
      endif()
    endforeach()
  endif()
  if(_kv_refresh_apps AND EXISTS "${_kv_prefix}/share/applications/mimeinfo.cache")
    list(APPEND _kv_caches_before "${_kv_prefix}/share/applications")
  endif()

  # Folders there before this install: the layout's, and the root with
  # every folder below it.
  set(_kv_before)
  foreach(_f ${_kv_prefix_folders} ${_kv_layout_folders})
    if(IS_DIRECTORY "${_kv_stage}${_kv_prefix}/${_f}")
      list(APPEND _kv_before "${_kv_prefix}/${_f}")
    endif()
  endforeach()
  if(IS_DIRECTORY "${_kv_stage}${_kv_root}")
    list(APPEND _kv_before "${_kv_root}")
    file(GLOB_RECURSE _kv_inside LIST_DIRECTORIES true
         "${_kv_stage}${_kv_root}/*")
    string(LENGTH "${_kv_stage}" _n)
    foreach(_d ${_kv_inside})
      if(IS_DIRECTORY "${_d}" AND NOT IS_SYMLINK "${_d}")
        string(SUBSTRING "${_d}" ${_n} -1 _d)
        list(APPEND _kv_before "${_d}")
      endif()
    endforeach()
  endif()

  # A new install over an earlier one: the folders the earlier one made are
  # still an install's own, and the files it wrote that this one does not
  # write again stay recorded (with their digests as they are now), so the
  # uninstaller still removes them.
  set(_kv_made_earlier)
  set(_kv_earlier_files)
  set(_kv_caches_made_earlier)
  set(_kv_old "${_kv_stage}${_kv_root}/install.manifest")
  if(EXISTS "${_kv_old}" AND NOT IS_SYMLINK "${_kv_old}")
    file(STRINGS "${_kv_old}" _kv_old_lines REGEX "^(Folder|File|Cache)\t")
    foreach(_l ${_kv_old_lines})
      string(REPLACE "\t" ";" _fields "${_l}")
      list(LENGTH _fields _count)
      if(_count LESS 2)
        continue()
      endif()
      list(GET _fields 0 _kind)
      list(GET _fields 1 _p)
      set(_state made)
      if(_count GREATER 3)
        list(GET _fields 3 _state)
      endif()
      if(_kind STREQUAL "Folder" AND NOT _state STREQUAL "before")
        list(APPEND _kv_made_earlier "${_p}")
      elseif(_kind STREQUAL "Cache" AND _state STREQUAL "made")
        list(APPEND _kv_caches_made_earlier "${_p}")
      elseif(_kind STREQUAL "File" AND EXISTS "${_kv_stage}${_p}" AND
             NOT IS_SYMLINK "${_kv_stage}${_p}" AND
             NOT IS_DIRECTORY "${_kv_stage}${_p}")
        list(APPEND _kv_earlier_files "${_p}")
      endif()
    endforeach()
  endif()
endmacro()

# The launcher, with the path of the installed player (the prefix holds no
# character a launcher must escape but the blank, which the quotes carry).
macro(kv_install_launcher)
  set(_kv_desktop "${KV_INSTALL_WORK}/kelvoplayer.desktop")
  file(WRITE "${_kv_desktop}"
"[Desktop Entry]
Type=Application
Version=1.0
Name=KelvoPlayer 015
Comment=Plays Kelvo synths
Exec=\"${_kv_root}/bin/kelvoplayer\" %f
Icon=kelvoplayer
MimeType=application/x-vostr.kelvoplayer;
Categories=AudioVideo;Player;
Terminal=false
")
  file(INSTALL DESTINATION "${_kv_prefix}/share/applications" TYPE FILE
       FILES "${_kv_desktop}")
endmacro()

# Whether a path lies in the root or is one of the layout's folders of the
# prefix (the places an install writes).
function(_kv_is_install_place path out)
  string(FIND "${path}/" "${_kv_root}/" _at)
  set(_ok FALSE)
  if(_at EQUAL 0)
    set(_ok TRUE)
  else()
    get_filename_component(_d "${path}" DIRECTORY)
    foreach(_f ${_kv_layout_folders})
      if(_d STREQUAL "${_kv_prefix}/${_f}")
        set(_ok TRUE)
      endif()
    endforeach()
  endif()
  set(${out} ${_ok} PARENT_SCOPE)
endfunction()

macro(kv_install_manifest_end)
  set(_kv_files)
  foreach(_f ${CMAKE_INSTALL_MANIFEST_FILES})
    if(NOT _kv_stage STREQUAL "")
      string(FIND "${_f}" "${_kv_stage}" _at)
      if(_at EQUAL 0)
        string(LENGTH "${_kv_stage}" _n)
        string(SUBSTRING "${_f}" ${_n} -1 _f)
      endif()
    endif()
    list(APPEND _kv_files "${_f}")
  endforeach()
  foreach(_f ${_kv_earlier_files})
    _kv_is_install_place("${_f}" _ok)
    if(_ok)
      list(APPEND _kv_files "${_f}")
    endif()
  endforeach()
  set(_kv_manifest "${_kv_root}/install.manifest")
  list(REMOVE_ITEM _kv_files "${_kv_manifest}")
  list(REMOVE_DUPLICATES _kv_files)
  list(SORT _kv_files)
  # The folders: the root and every folder in it, and the shared folders
  # of the layout, with the prefix's own folders, that hold what was
  # installed.
  set(_kv_folders "${_kv_root}")
  foreach(_f ${_kv_files})
    get_filename_component(_d "${_f}" DIRECTORY)
    while(NOT _d STREQUAL _kv_prefix AND NOT _d STREQUAL "/" AND NOT _d STREQUAL "")
      string(FIND "${_d}/" "${_kv_root}/" _at)
      string(REPLACE "${_kv_prefix}/" "" _rel "${_d}")
      list(FIND _kv_layout_folders "${_rel}" _layout)
      list(FIND _kv_prefix_folders "${_rel}" _own)
      if(_at EQUAL 0 OR NOT _layout EQUAL -1 OR NOT _own EQUAL -1)
        list(APPEND _kv_folders "${_d}")
      endif()
      get_filename_component(_d "${_d}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES _kv_folders)
  list(SORT _kv_folders)
  set(_kv_text "# kelvo install manifest: kind, name, values\n")
  string(APPEND _kv_text "Form\t2\tform\n")
  string(APPEND _kv_text "Root\t${_kv_root}\troot\n")
  string(APPEND _kv_text "Prefix\t${_kv_prefix}\tprefix\n")
  foreach(_d ${_kv_folders})
    string(REPLACE "${_kv_prefix}/" "" _rel "${_d}")
    list(FIND _kv_before "${_d}" _was)
    list(FIND _kv_made_earlier "${_d}" _earlier)
    list(FIND _kv_desktop_folders "${_rel}" _desktop)
    set(_state made)
    if(NOT _was EQUAL -1 AND _earlier EQUAL -1)
      set(_state before)
    endif()
    set(_what program)
    if(NOT _desktop EQUAL -1 OR _rel STREQUAL "share")
      set(_what desktop)
    elseif(_rel MATCHES "^lib/mozilla")
      set(_what plugin)
    endif()
    string(APPEND _kv_text "Folder\t${_d}\t${_what}\t${_state}\n")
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
    else()
      set(_what program)
    endif()
    file(SIZE "${_kv_stage}${_f}" _size)
    file(SHA256 "${_kv_stage}${_f}" _digest)
    string(APPEND _kv_text "File\t${_f}\t${_what}\t${_size}\t${_digest}\n")
  endforeach()
  string(APPEND _kv_text "File\t${_kv_manifest}\tmanifest\n")
  # The databases refreshed below, and whether this install (or the one it
  # replaces) made them.
  foreach(_c mime applications)
    if((_c STREQUAL "mime" AND _kv_refresh_mime) OR
       (_c STREQUAL "applications" AND _kv_refresh_apps))
      set(_d "${_kv_prefix}/share/${_c}")
      set(_what mime)
      if(_c STREQUAL "applications")
        set(_what launchers)
      endif()
      list(FIND _kv_caches_before "${_d}" _was)
      list(FIND _kv_caches_made_earlier "${_d}" _earlier)
      set(_state made)
      if(NOT _was EQUAL -1 AND _earlier EQUAL -1)
        set(_state before)
      endif()
      string(APPEND _kv_text "Cache\t${_d}\t${_what}\t${_state}\n")
    endif()
  endforeach()
  message(STATUS "Installing: ${_kv_stage}${_kv_manifest}")
  file(WRITE "${_kv_stage}${_kv_manifest}" "${_kv_text}")
  # Installed straight into the system: the desktop's databases learn of
  # the new type and launcher (a staged install leaves that to its package).
  if(_kv_refresh_mime)
    execute_process(COMMAND ${_kv_refresh_mime} "${_kv_prefix}/share/mime"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(_kv_refresh_apps)
    execute_process(COMMAND ${_kv_refresh_apps} "${_kv_prefix}/share/applications"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endmacro()
