#!/bin/bash
# Builds two commits (Release, each in its own temporary worktree) and
# prints their one-thread bench speed side by side: the median nodes per
# second of several runs taken in turn, so that a change of machine load
# falls on both alike, and the ratio of the medians (b over a).
#
#   tools/compare_speed.sh <commit-a> <commit-b> [runs] [bench arguments]
#
# runs defaults to 7, the bench arguments to "16 1 12" (hash, threads,
# depth). Both builds must search the same number of nodes, or the speeds
# compare different work; the script says so and fails.
set -euo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 <commit-a> <commit-b> [runs] [bench arguments]" >&2
    exit 2
fi
commit_a=$1
commit_b=$2
runs=${3:-7}
shift $(( $# < 3 ? $# : 3 ))
bench_args=${*:-16 1 12}
jobs=${JOBS:-3}

repo=$(git rev-parse --show-toplevel)
work=$(mktemp -d "${TMPDIR:-/tmp}/vorlax-speed.XXXXXX")
cleanup() {
    for side in a b; do
        [ -d "$work/$side" ] && git -C "$repo" worktree remove --force "$work/$side" >/dev/null 2>&1 || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

build() {  # side commit
    git -C "$repo" worktree add --detach "$work/$1" "$2" >/dev/null 2>&1
    cmake -S "$work/$1" -B "$work/$1/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$work/$1/build" -j "$jobs" --target vorlax >/dev/null
    echo "$work/$1/build/vorlax"
}

echo "building $commit_a ($(git -C "$repo" rev-parse --short "$commit_a"))..." >&2
engine_a=$(build a "$commit_a")
echo "building $commit_b ($(git -C "$repo" rev-parse --short "$commit_b"))..." >&2
engine_b=$(build b "$commit_b")

# nodes and nodes per second of one bench run, as "nodes nps"
bench() {
    "$1" bench $bench_args 2>&1 >/dev/null |
        awk '/^Nodes searched/{n=$NF} /^Nodes\/second/{s=$NF} END{print n, s}'
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END{print (NR%2) ? v[(NR+1)/2] : int((v[NR/2]+v[NR/2+1])/2)}'; }

speeds_a=()
speeds_b=()
for ((i = 1; i <= runs; i++)); do
    # the order alternates so that neither build always runs first
    if ((i % 2)); then order="a b"; else order="b a"; fi
    for side in $order; do
        if [ $side = a ]; then read -r nodes nps < <(bench "$engine_a"); nodes_a=$nodes; speeds_a+=("$nps")
        else read -r nodes nps < <(bench "$engine_b"); nodes_b=$nodes; speeds_b+=("$nps"); fi
    done
    echo "run $i: a ${speeds_a[-1]}  b ${speeds_b[-1]}" >&2
done

if [ "$nodes_a" != "$nodes_b" ]; then
    echo "node counts differ: a $nodes_a, b $nodes_b" >&2
    exit 1
fi

median_a=$(median "${speeds_a[@]}")
median_b=$(median "${speeds_b[@]}")
span() { printf '%s\n' "$@" | sort -n | sed -n '1p;$p' | paste -sd- -; }
printf 'bench %s: %s nodes, %d runs each\n' "$bench_args" "$nodes_a" "$runs"
printf '%-12s %12s nodes/s  (range %s)\n' "a $(git -C "$repo" rev-parse --short "$commit_a")" "$median_a" "$(span "${speeds_a[@]}")"
printf '%-12s %12s nodes/s  (range %s)\n' "b $(git -C "$repo" rev-parse --short "$commit_b")" "$median_b" "$(span "${speeds_b[@]}")"
awk -v a="$median_a" -v b="$median_b" 'BEGIN { printf "ratio b/a    %12.3f\n", b / a }'
