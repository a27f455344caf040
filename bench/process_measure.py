"""Measures one command as a whole process: wall time, CPU time and peak
memory, for the benchmark scripts of this folder.

The command runs under GNU time (through `sh -c` with shell=True), which
reports the largest resident set of the command and of the processes it
waited for. Not the resident set reaped here: on Linux a child's peak also
counts the memory of the process it was started from (as it stood at the
exec), which here is this Python program; GNU time's own, from which the
command is started, is about a megabyte. Wall time is taken around the run,
CPU time (user + system) from the resource usage of the run reaped with
wait4; GNU time's own share of both is about a millisecond.
"""
import os
import subprocess
import tempfile
import time
from dataclasses import dataclass


GNU_TIME = "/usr/bin/time"


@dataclass
class Measure:
    wall: float  # seconds
    cpu: float  # seconds, user + system
    peak: int  # bytes, the largest resident set of the command's processes


def timed(command, shell=False):
    """Runs `command` (its standard output discarded) and measures it; raises
    CalledProcessError when it fails."""
    argv = ["sh", "-c", command] if shell else list(map(str, command))
    with tempfile.NamedTemporaryFile("r", prefix="qb-peak-") as peak_file:
        start = time.perf_counter()
        process = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", peak_file.name, "--"] + argv,
                                   stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            raise subprocess.CalledProcessError(process.returncode, command)
        peak_kib = int(peak_file.read().split()[-1])
    return Measure(wall, usage.ru_utime + usage.ru_stime, peak_kib * 1024)
