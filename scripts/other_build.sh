# Sourced by the scripts that hold the work tree's build against a commit's,
# after they set $here (the source tree). Sourcing it makes $work, a scratch
# folder gone at exit. build_commit COMMIT DIR builds COMMIT's pc98run and
# .COM files (Release) in DIR/build, from a temporary worktree in DIR/src
# that is gone again afterwards. Progress on standard error; the build's
# output in DIR/build.log.
build_commit() {
  local commit=$1 dir=$2
  echo "building $commit in $dir ..." >&2
  git -C "$here" worktree add --quiet --detach "$dir/src" "$commit"
  local status=0
  { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DPC98_SANITIZE=OFF &&
      cmake --build "$dir/build" --target pc98run dos -j "${JOBS:-2}"; } >"$dir/build.log" 2>&1 || status=$?
  git -C "$here" worktree remove --force "$dir/src"
  if [ "$status" -ne 0 ]; then
    tail -20 "$dir/build.log" >&2
    echo "the build of $commit failed" >&2
    return 1
  fi
}

work=$(mktemp -d)
# A worktree left by an interrupted build goes with it.
trap 'rm -rf "$work"; git -C "$here" worktree prune' EXIT
