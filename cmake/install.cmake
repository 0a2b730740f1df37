# Installation the way Linux chess engines are packaged: the programs in bin/,
# the manual page in section 6 and an engine-list file that makes xboard list
# Velmora among its installed engines.
include(GNUInstallDirs)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET velmora-perft)
  install(TARGETS velmora-perft RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${CMAKE_SOURCE_DIR}/docs/velmora.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/docs/velmora.eng
        DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/xboard)
# The same engine as velmora-uci starts in the UCI mode, as velmora-standard
# in the standard mode, for the clients that give an engine no arguments.
# The prefix is read at install time, as --prefix may change it.
foreach(name velmora-uci velmora-standard)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    message(STATUS \"Installing: \${link}\")
    file(CREATE_LINK velmora \"\${link}\" SYMBOLIC)")
endforeach()
