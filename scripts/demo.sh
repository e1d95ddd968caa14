#!/usr/bin/env bash
# Runs the main job of what is built so far in a throw-away profile.
set -euo pipefail
cd "$(dirname "$0")/.."
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
USERPROFILE=$profile build/corvanta_demo
