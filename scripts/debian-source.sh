# Sourced by the scripts that build from Debian's sources (build-qt-windows.sh).
# apt fetches a source package through a private configuration (a deb-src entry for one archive and
# suite), so the machine's own apt setup stays as it is; apt checks every file against the archive's
# signed index.

# `debian_origin PACKAGE VERSION` prints the archive and suite/component the installed version came
# from, as apt-cache names them ("        500 http://deb.debian.org/debian bookworm/main amd64
# Packages" gives "http://deb.debian.org/debian bookworm/main").
debian_origin() {
  apt-cache policy "$1" |
    awk -v v="$2" '/^ [ *][ *][ *] [^ ]/ { here = ($1 == v || $2 == v) } here && $2 ~ /^[a-z]+:\/\// { print $2, $3; exit }'
}

# `fetch_debian_source PACKAGE VERSION ARCHIVE SUITE COMPONENT WORK DEST` unpacks the source package
# into DEST, with apt's state and the downloads kept in WORK.
fetch_debian_source() {
  local package=$1 version=$2 archive=$3 suite=$4 component=$5 work=$6 dest=$7
  rm -rf "$work/apt" "$dest"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources"
  cat >"$work/apt/sources/$package-source.sources" <<SOURCES
Types: deb-src
URIs: $archive
Suites: $suite
Components: $component
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local apt_private=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$work/apt/sources"
                     -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
                     -o "APT::Sandbox::User=$(id -un)")
  apt-get "${apt_private[@]}" -qq update
  (cd "$work" && apt-get "${apt_private[@]}" -qq source --download-only "$package=$version")
  dpkg-source --no-check -x "$work/${package}_${version#*:}.dsc" "$dest" >/dev/null
}
