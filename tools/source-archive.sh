#!/usr/bin/env bash
# Writes the sources of this checkout as OUT (nitrate-VERSION.tar.gz, with
# everything under nitrate-VERSION/) and prints the commit they are:
#   tools/source-archive.sh OUT
# From a checkout without changes, the archive is git archive's of the
# commit, the same bytes wherever and whenever it is made (git's own
# settings for archives are fixed here, and gzip writes no name or time):
# anyone can make it again from the repository. With changes that are not
# committed, it holds the files as they are (those git does not ignore), as
# a commit of them made here, and prints "CHANGED" after the commit they
# are based on: such an archive cannot be made again from the repository.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/source-archive.sh OUT.tar.gz" >&2; exit 2; }
out=$1
[[ "$out" = /* ]] || out=$PWD/$out
cd "$(dirname "$0")/.."
# Exit status 3: the sources are not a checkout of their own.
top=$(git rev-parse --show-toplevel 2>/dev/null) || { echo "not a git checkout: no source archive" >&2; exit 3; }
[ "$(cd "$top" && pwd -P)" = "$(pwd -P)" ] || { echo "not a git checkout of its own: no source archive" >&2; exit 3; }
version=$(sed -n 's/^project(nitrate VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
commit=$(git rev-parse --verify HEAD^{commit})
# What a user's settings would change in the archive: the files' modes and
# line endings.
fixed=(-c tar.umask=0022 -c core.autocrlf=false -c core.eol=lf)
tree=$commit
changed=""
if [ -n "$(git "${fixed[@]}" status --porcelain --untracked-files=normal)" ]; then
    # The files as they are, in an index of their own, so that the
    # checkout's own index and history stay as they were.
    index=$(mktemp)
    trap 'rm -f "$index"' EXIT
    cp "$(git rev-parse --git-path index)" "$index"
    GIT_INDEX_FILE=$index git "${fixed[@]}" add -A
    date="$(git show -s --format=%ct HEAD) +0000"
    tree=$(GIT_INDEX_FILE=$index git write-tree)
    tree=$(GIT_AUTHOR_NAME=nitrate GIT_AUTHOR_EMAIL=nitrate@localhost GIT_AUTHOR_DATE=$date \
           GIT_COMMITTER_NAME=nitrate GIT_COMMITTER_EMAIL=nitrate@localhost GIT_COMMITTER_DATE=$date \
           git commit-tree "$tree" -p "$commit" -m "changes not committed")
    changed=" CHANGED"
fi
git "${fixed[@]}" archive --format=tar --prefix="nitrate-$version/" "$tree" | gzip -9 -n >"$out.part"
mv "$out.part" "$out"
echo "$commit$changed"
