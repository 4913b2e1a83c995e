"""What a process's threads have cost so far, read from /proc: the
measuring scripts take it twice and subtract."""

import os


def threads(pid):
    """{thread id: (name, CPU ns, context switches)} of a process now; empty
    for a process that has ended. CPU time is schedstat's (nanoseconds on a
    CPU), the wake-ups its voluntary and involuntary context switches."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return result
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as comm, open(f"/proc/{pid}/task/{tid}/schedstat") as sched, \
                    open(f"/proc/{pid}/task/{tid}/status") as status:
                name = comm.read().strip()
                cpu_ns = int(sched.read().split()[0])
                switches = sum(int(line.split()[1]) for line in status if "ctxt_switches" in line)
            result[tid] = (name, cpu_ns, switches)
        except OSError:  # a thread that ended meanwhile
            pass
    return result
