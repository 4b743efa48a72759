#!/bin/bash
# The waterfalls of every sound file in a list, as a Slurm array job: each
# task makes its own share of the list, over the cores Slurm gives it.
# Copy it and adapt the lines marked "adapt". For example:
#   find /data/recordings -name '*.flac' -print0 >recordings.list
#   sbatch --array=1-16 ormelin-array.sbatch recordings.list /data/waterfalls/
# Submitted again with the same list, it goes on where the last run stopped:
# what is already made (and newer than its recording) is passed over. A task
# that reaches its time limit stops with nothing half made; a file that
# cannot be read is named in the task's log and marks the task failed.
#SBATCH --job-name=ormelin
#SBATCH --cpus-per-task=8            # adapt: the cores of each task
#SBATCH --time=04:00:00              # adapt: each task's time limit
#SBATCH --output=ormelin-%A_%a.log   # adapt: where each task's log goes
set -euo pipefail
list=${1:?give the list of sound files, NUL-separated as find -print0 writes it}
out=${2:?give the folder for the images, ending in /}
# adapt: --spectrum "$out" and --peaks "$out" add the CSVs beside the images.
exec ormelin --waterfall "$out" --files-from "$list" --null --shard auto --skip-existing \
  --threads "${SLURM_CPUS_PER_TASK:-1}"
