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
