# Sourced by the reproducibility checks: what a second build from the same sources starts from.
# copy_sources DIR puts the sources as they are in this tree (tracked and new ones, without git's
# folder) into DIR, with fresh file times; the dates of both builds come from the last commit.

copy_sources() {
  mkdir "$1"
  git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - | tar -xf - --touch -C "$1"
}

SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
