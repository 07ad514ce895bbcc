// This process's resident memory as Linux reports it in /proc/self/status, for
// benchmarks that tell how much a run added at its peak. Not a measure of any
// one object's size; 0 where the kernel does not report it.
#pragma once

namespace vrk::test {

// Starts the peak counter again from what the process holds now, and answers
// that (KiB).
long restart_resident_peak_kib();

// The most the process has held since the last restart (KiB).
long resident_peak_kib();

}  // namespace vrk::test
