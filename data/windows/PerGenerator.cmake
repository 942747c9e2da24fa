# The setup program is named apart from the portable folder's zip beside it.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
  # makensis hands each program it writes to scripts/sign-windows.sh: the uninstaller first
  # (!uninstfinalize), which the setup then carries signed and installs as it is, and the setup last
  # (!finalize). A signature that fails stops the build. Set here, where cpack reads the text as it
  # stands: CPack's configuration file would take the quotes out.
  set(sign "'\"${CPACK_QUORVEL_SIGN_WINDOWS}\" \"%1\" \"${CPACK_NSIS_DISPLAY_NAME}\"' = 0")
  string(APPEND CPACK_NSIS_DEFINES "\n  !uninstfinalize ${sign}\n  !finalize ${sign}")
endif()
