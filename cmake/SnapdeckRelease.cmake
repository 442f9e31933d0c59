# The release that this tree builds, from CHANGELOG.md: its newest entry must be the project's
# version, and gives the release date (for the manual pages) and the list of releases (for the
# AppStream metainfo). So the version is written in project() alone, and the change log, the
# manuals, the metainfo and the package cannot drift from it.
#
# Sets SNAPDECK_RELEASE_DATE and SNAPDECK_RELEASES_XML. An entry is a line
# "## VERSION (YYYY-MM-DD)" followed by items "- text", which may go on over indented lines.

function(snapdeck_read_changelog file)
  # Semicolons would split CMake's lists: they travel as a token of their own.
  file(READ "${file}" content)
  string(REPLACE ";" "@semicolon@" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(xml "")
  set(newest "")
  set(date "")
  set(item "")
  set(open FALSE)
  # A last heading of our own closes the last item and the last release.
  list(APPEND lines "## end")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  +(.*)$" AND NOT item STREQUAL "")
      string(APPEND item " ${CMAKE_MATCH_1}")
      continue()
    endif()
    if(NOT item STREQUAL "")
      string(REPLACE "&" "&amp;" item "${item}")
      string(REPLACE "<" "&lt;" item "${item}")
      string(REPLACE ">" "&gt;" item "${item}")
      string(REPLACE "`" "" item "${item}")
      string(REPLACE "@semicolon@" ";" item "${item}")
      string(APPEND xml "          <li>${item}</li>\n")
      set(item "")
    endif()
    if(line MATCHES "^## ")
      if(open)
        string(APPEND xml "        </ul>\n      </description>\n    </release>\n")
        set(open FALSE)
      endif()
      if(line STREQUAL "## end")
        break()
      endif()
      if(NOT line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
        message(FATAL_ERROR "${file}: \"${line}\" is not \"## VERSION (YYYY-MM-DD)\"")
      endif()
      if(newest STREQUAL "")
        set(newest "${CMAKE_MATCH_1}")
        set(date "${CMAKE_MATCH_2}")
      endif()
      string(APPEND xml "    <release version=\"${CMAKE_MATCH_1}\" date=\"${CMAKE_MATCH_2}\">\n"
                        "      <description>\n        <ul>\n")
      set(open TRUE)
    elseif(line MATCHES "^- (.*)$" AND open)
      set(item "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT newest STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "${file}: the newest release is \"${newest}\", but the project's version "
                        "is ${PROJECT_VERSION}: add the release to the change log")
  endif()
  set(SNAPDECK_RELEASE_DATE "${date}" PARENT_SCOPE)
  set(SNAPDECK_RELEASES_XML "${xml}" PARENT_SCOPE)
endfunction()

# The manual page NAME.1 made by the generator program WRITER at build time, compressed as
# Debian ships manual pages, and installed into section 1.
function(snapdeck_add_manual name writer)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${writer} ${page}
    COMMAND gzip -9 -n -k -f ${page}
    DEPENDS ${writer}
    COMMENT "Writing the manual page ${name}(1)"
    VERBATIM)
  add_custom_target(${name}_manual ALL DEPENDS ${page} ${page}.gz)
  include(GNUInstallDirs)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
