# The faces the window is drawn in (ui/WindowFont.cpp): Liberation Sans and Liberation Mono of
# version 2, as Debian installs them. Debian 12 has them in fonts-liberation2 (its fonts-liberation is
# version 1, in liberation/); Debian 13 in fonts-liberation, in liberation/, where fonts-liberation2 is
# an empty package that only pulls it in. Sets:
#   QUORVEL_LIBERATION_DIR      the folder of the .ttf files (NOTFOUND where neither is installed)
#   QUORVEL_LIBERATION_PACKAGE  the Debian package that holds them, whose doc folder has their licence
#   QUORVEL_LIBERATION_DEPENDS  the Debian package's dependency on them
find_path(QUORVEL_LIBERATION_DIR LiberationSans-Regular.ttf
  PATHS /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/liberation
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(QUORVEL_LIBERATION_DIR MATCHES "/liberation$")
  set(QUORVEL_LIBERATION_PACKAGE fonts-liberation)
  # Version 2 begins at 1:2 there (the epoch is from the version 1 years).
  set(QUORVEL_LIBERATION_DEPENDS "fonts-liberation (>= 1:2)")
else()
  set(QUORVEL_LIBERATION_PACKAGE fonts-liberation2)
  set(QUORVEL_LIBERATION_DEPENDS fonts-liberation2)
endif()
