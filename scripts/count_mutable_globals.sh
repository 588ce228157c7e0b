#!/bin/sh
# Counts the mutable variables with static storage in the product's layer
# libraries (not tests, benchmarks, fuzz targets or the simulated radio), from
# the symbols the compiler put in writable data: per layer, by kind.
#   exported     external linkage (a header can name it)
#   file-scope   internal linkage (an anonymous namespace or static)
#   in-function  a function's own static
# Usage: scripts/count_mutable_globals.sh [build-dir] [-v]
build=${1:-build}
verbose=$2
total=0
for layer in platform core images command radio codeplug screens upgrade failure servicelog terminal station driver; do
    for lib in "$build/$layer"/*.a; do
        [ -f "$lib" ] || continue
        nm -C "$lib" 2>/dev/null | grep -E '^[0-9a-f]+ [bBdD] ' |
            grep -v -E 'guard variable|typeinfo|vtable|__' | sed "s|^|$layer |"
    done
done | awk -v verbose="$verbose" '
    { kind = ($3 ~ /[BD]/) ? "exported" : "file-scope"
      if ($0 ~ /\(\)::/) kind = "in-function"
      n[$1 " " kind]++; k[kind]++; all++
      if (verbose != "") print "  " $1 "\t" kind "\t" substr($0, index($0, $4)) }
    END { for (x in n) printf "%-24s %d\n", x, n[x] | "sort"; close("sort")
          for (x in k) printf "total %-18s %d\n", x, k[x]
          printf "total %d\n", all }'
