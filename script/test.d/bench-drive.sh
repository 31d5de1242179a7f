#!/usr/bin/env bash
# Short run of the drive client benchmark: listing read against a bare parse,
# connection reuse, and concurrent requests against a slow fake.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
timeout -k 20 60 "$ROOT/build/default/bench/drive_client_bench" --short
