#!/usr/bin/env bash
# Makes the Info-ZIP reference archives for the ZIP storage tests: make_fixtures.sh OUTDIR
# OUTDIR/tree holds the files as they were zipped (the test compares the unpacked archives with it);
# the archives are written by `zip` 3.0 with the commands below. Times are local to TZ, which the test
# process is given as well, so the DOS times of dos.zip convert back to the same instants.
set -euo pipefail
out="$1"
export TZ="${TARNWICK_ZIP_FIXTURE_TZ:-Europe/Berlin}"
rm -rf "$out"
mkdir -p "$out/tree/docs/sub" "$out/tree/docs/empty folder"
cd "$out/tree"
printf 'Hello from the fixture tree.\r\n' > readme.txt
: > empty.bin
# Through a file: seq would die of SIGPIPE behind head, which pipefail reports as a failure.
seq 1 20000 > ../numbers.txt
head -c 65536 ../numbers.txt > docs/exact64k.txt
rm ../numbers.txt
head -c 300000 /dev/urandom > docs/sub/random.bin
printf 'notes\n' > "docs/sub/name with spaces.txt"
# Even seconds: DOS times keep only every second second.
touch -d '2021-06-15 10:20:30' readme.txt docs/exact64k.txt
touch -d '2020-01-31 23:59:58' empty.bin docs/sub/random.bin "docs/sub/name with spaces.txt"

zip -q -r ../deflated.zip .         # deflated entries, extended timestamps, folder entries
zip -q -r -0 ../stored.zip .        # stored entries
zip -q -r -fz ../zip64.zip .        # ZIP64 records and extra fields forced
zip -q -r -X ../dos.zip .           # no extra fields: DOS times only
