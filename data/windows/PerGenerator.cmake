# The setup program is named apart from the portable folder's zip beside it.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}-setup")
  # makensis hands each program it writes to scripts/sign-windows.sh: the uninstaller first
  # (!uninstfinalize), which the setup then carries signed and installs as it is, and the setup last
  # (!finalize). A signature that fails stops the build. Set here, where cpack reads the text as it
  # stands: CPack's configuration file would take the quotes out.
  set(sign "'\"${CPACK_QUORVEL_SIGN_WINDOWS}\" \"%1\" \"${CPACK_NSIS_DISPLAY_NAME}\"' = 0")
  string(APPEND CPACK_NSIS_DEFINES "\n  !uninstfinalize ${sign}\n  !finalize ${sign}")
  # The setup's version resource, as Explorer's properties show it, in German as the exe's own, and
  # the vendor at the foot of its pages in place of NSIS's name and version. CPack's own setting for
  # the latter trims the text, which makensis allows only on Windows.
  set(version4 "${CPACK_PACKAGE_VERSION_MAJOR}.${CPACK_PACKAGE_VERSION_MINOR}.0.0")
  string(APPEND CPACK_NSIS_DEFINES "
  VIProductVersion ${version4}
  VIFileVersion ${version4}
  VIAddVersionKey /LANG=1031 ProductName \"${CPACK_NSIS_DISPLAY_NAME}\"
  VIAddVersionKey /LANG=1031 CompanyName \"${CPACK_PACKAGE_VENDOR}\"
  VIAddVersionKey /LANG=1031 FileVersion \"${CPACK_PACKAGE_VERSION}\"
  VIAddVersionKey /LANG=1031 ProductVersion \"${CPACK_PACKAGE_VERSION}\"
  VIAddVersionKey /LANG=1031 FileDescription \"Installation von ${CPACK_NSIS_DISPLAY_NAME}\"
  VIAddVersionKey /LANG=1031 LegalCopyright \"${CPACK_QUORVEL_COPYRIGHT}\"
  BrandingText \"${CPACK_PACKAGE_VENDOR}\"")
  # The uninstall entry as Windows documents it, beside what the template writes: the size in KB
  # (the installed files, section 0), the folder, and the silent uninstall. A deployment tool takes
  # the end of that command for the end of the uninstall; the uninstaller alone returns at once and
  # goes on from a copy of itself. Called with _?= it runs in place, waited for (start /wait), and
  # cannot remove its own file: the command does that after it, and the folder, and returns 0 only
  # when both are gone.
  set(entry "SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}\"")
  set(uninstaller "$INSTDIR\\${CPACK_NSIS_UNINSTALL_NAME}.exe")
  string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  WriteRegStr ${entry} InstallLocation \"$INSTDIR\"
  SectionGetSize 0 $0
  WriteRegDWORD ${entry} EstimatedSize $0
  WriteRegStr ${entry} QuietUninstallString '$SYSDIR\\cmd.exe /c start \"\" /wait \"${uninstaller}\" /S _?=$INSTDIR && del \"${uninstaller}\" && rmdir \"$INSTDIR\"'")
endif()
