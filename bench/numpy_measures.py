#!/usr/bin/python3
"""The reference for the headless measures' benchmark: what ormelin --spectrum
and --peaks do, done with NumPy and SciPy over the same WAV file.

  spectrum: scipy.signal.welch with 1024-sample boxcar segments, no overlap
            (the mean power of each bin over the blocks), and each bin's
            highest level
  peaks:    the strongest bin of each block of 1024 by numpy.fft.rfft
  both:     the two, the file read once

  bench/numpy_measures.py spectrum|peaks|both FILE.wav OUT_PREFIX
"""
import sys

import numpy as np
import scipy.io.wavfile
import scipy.signal

mode, path, out = sys.argv[1:4]
rate, samples = scipy.io.wavfile.read(path)
x = samples.astype(np.float64) / 32768.0
blocks = len(x) // 1024
if mode in ("spectrum", "both"):
    freqs, power = scipy.signal.welch(x, fs=rate, window="boxcar", nperseg=1024, noverlap=0,
                                      detrend=False, scaling="spectrum")
    highest = np.abs(np.fft.rfft(x[: blocks * 1024].reshape(blocks, 1024), axis=1)).max(axis=0)
    with np.errstate(divide="ignore"):
        np.savetxt(out + ".spectrum.csv",
                   np.column_stack([freqs[1:512], 10 * np.log10(power[1:512]), 20 * np.log10(highest[1:512] / 512)]),
                   delimiter=",", header="frequency_hz,mean_dbfs,highest_dbfs", comments="", fmt="%.6g")
if mode in ("peaks", "both"):
    magnitudes = np.abs(np.fft.rfft(x[: blocks * 1024].reshape(blocks, 1024), axis=1))
    strongest = magnitudes[:, 1:512].argmax(axis=1) + 1
    level = 20 * np.log10(magnitudes[np.arange(blocks), strongest] / 512 + 1e-300)
    np.savetxt(out + ".peaks.csv",
               np.column_stack([np.arange(blocks) * 1024 / rate, strongest * rate / 1024, level]),
               delimiter=",", header="start_s,frequency_hz,level_dbfs", comments="", fmt="%.10g")
