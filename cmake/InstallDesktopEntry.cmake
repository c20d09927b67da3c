# Run by `cmake --install`: writes the application-menu entry for the program
# at ZL_PROGRAM (the install prefix is known only then), from
# ZL_DESKTOP_TEMPLATE, to share/applications/<ZL_DESKTOP_ID>.desktop.

# The program's path as an Exec argument (Desktop Entry rules): quoted when it
# holds a reserved character, with ", `, $ and \ escaped inside the quotes;
# then, as every string value, \ doubled; and % doubled for the field codes.
set(argument "${ZL_PROGRAM}")
if(argument MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" argument "${argument}")
  string(REPLACE "\"" "\\\"" argument "${argument}")
  string(REPLACE "`" "\\`" argument "${argument}")
  string(REPLACE "$" "\\$" argument "${argument}")
  set(argument "\"${argument}\"")
endif()
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "%" "%%" ZL_EXEC "${argument}")

set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${ZL_DESKTOP_ID}.desktop")
message(STATUS "Installing: ${entry}")
configure_file("${ZL_DESKTOP_TEMPLATE}" "${entry}" @ONLY)
