#!/usr/bin/env python3
"""The fixed cost of a headless replay by phase: the samples of a `perf script` (cpu-clock at HZ,
or page-faults with -c 1 and HZ 1) attributed to the first phase whose function is on the
sample's stack, in the order below (pictures first: they are drawn inside the start-up's
phases). Made for a replay of a short ride, where nearly all of the cost is fixed.

  perf record -e cpu-clock -F 2000 --call-graph dwarf,16384 -o P.perf PROGRAM --headless --replay R --data-dir D
  perf script -i P.perf > P.txt        (several runs may be concatenated)
  bench/startup_phases.py P.txt [HZ [ROWS]]
"""
import sys, collections
rules = [  # first match wins, checked on the whole stack (innermost first)
    ("pictures (screens, map overlays)", ["ScreenRecorder", "renderToImage", "renderToPng", "OffscreenImage", "installServices()::"]),
    ("GPX reading", ["readTrackFile"]),
    ("VoiceManager::init", ["VoiceManager::init"]),
    ("FrameworkManager::start, other modules", ["FrameworkManager::start"]),
    ("appStartUp, other", ["appStartUp"]),
    ("Qt start (QGuiApplication)", ["ensureGuiApplication"]),
    ("startHeadless, other (first screens)", ["startHeadless"]),
    ("continueWithoutAccount (main screen)", ["continueWithoutAccount"]),
    ("ride (KVHeadlessReplay::record)", ["KVHeadlessReplay::record"]),
    ("end of run (exit handlers, destructors)", ["__run_exit_handlers", "_dl_fini", "__GI_exit", "exit_group", "do_exit"]),
    ("library constructors (_dl_init)", ["_dl_init", "call_init"]),
    ("loading+relocating libraries (ld.so)", ["_dl_start", "_dl_relocate_object", "_dl_map_object", "dl_main"]),
    ("TLS library start (curl_global_init)", ["curl_global_init", "OPENSSL_init"]),
    ("web requests (curl, DNS lookups)", ["curl_", "Curl_", "getaddrinfo", "res_context"]),
    ("serial queues (database, settings writes)", ["SerialQueue::Impl::work"]),
    ("operation queues, other", ["OperationQueue::Impl::work"]),
    ("Qt thread pool", ["QThreadPoolThread", "QThreadPool"]),
    ("thread start/exit", ["clone3", "start_thread"]),
    ("database opened/created (DBModule::globalDBModule)", ["DBModule::globalDBModule"]),
    ("main, other", ["main"]),
    ("exec (kernel)", ["execve", "exec_binprm", "load_elf_binary"]),
]
hz = float(sys.argv[2]) if len(sys.argv) > 2 else 2000
counts = collections.Counter(); stacks = []; cur = None
def flush(s):
    if s is None: return
    text = " ".join(s)
    for name, keys in rules:
        if any(k in text for k in keys):
            counts[name] += 1; return
    counts["other: " + (s[0] if s else "?")[:50]] += 1
for line in open(sys.argv[1], errors="replace"):
    if line and not line[0].isspace():
        flush(cur); cur = []
    elif line.strip():
        parts = line.split(None, 1)
        if len(parts) == 2: cur.append(parts[1].strip())
flush(cur)
total = sum(counts.values())
for name, n in counts.most_common(int(sys.argv[3]) if len(sys.argv) > 3 else 30):
    print("%-45s %5d  %5.1f%%" % (name, n, 100.0 * n / total))
print("total samples", total, "=", total / hz, "s")
