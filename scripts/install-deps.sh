#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs. Idempotent: when every
# package is present it returns at once without touching apt.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgsl-dev
  libcairo2-dev libfontconfig-dev
  libisal-dev                # the charts' PNGs are compressed by ISA-L's deflate
  libpng-dev zlib1g-dev      # the tests read the charts back and inflate their data
  fonts-liberation2 fonts-dejavu-core
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgtest-dev
  libqhull-dev
  libhts-dev                 # fenkimport reads VCF and BCF files through htslib
  bcftools tabix             # the import tests make their VCF, bgzip and BCF files with them
  slurmctld slurmd slurm-client munge  # cluster batches are tested on a one-node cluster
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them with apt-get)." >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
