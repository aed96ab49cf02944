#!/bin/sh
# The trees the removal's bounds are tested on, made by the host: Wine makes them through relative
# handles too, but each step costs time that grows with the depth (5,000 levels took 142 s here),
# and 20,000 files took 93 s.
#   make_removal_trees.sh FOLDER
set -eu
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
# Nested one-letter folders, as a packaged program may leave them; mkdir -p steps down relative to
# each level, so no path it uses reaches PATH_MAX.
nest() {
  mkdir -p "$1"
  (cd "$1" && mkdir -p "$(printf 'a/%.0s' $(seq "$2"))")
}
nest deep 5000
nest nest-10 10
nest nest-300 300
mkdir wide listing
(cd wide && seq -f 'f%05g' 20000 | xargs touch)
(cd listing && seq -f 'an-entry-name-long-enough-to-fill-chunks-%04g' 3000 | xargs touch)
